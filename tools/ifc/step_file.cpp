/*
 * Splits the text of a STEP physical file into ';'-ended statements, checks their section layout,
 * and keeps each DATA instance as its id, its upper-case entity name and its raw attribute text,
 * all views into the file text; attributes are parsed later, from those views, by
 * parse_attributes. The constructor drives the work: find_statement_end, with skip_string and
 * skip_space, finds each statement end without stopping at a ';' inside a string or comment. Each
 * statement then goes to add_instance or read_header_entity, and build_index runs once all
 * instances are in. Every ReadError thrown while splitting is rethrown by the constructor with the
 * line of the statement in front.
 */
#include "step_file.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "fenwa_utf8.h"
#include "ifc_model.h"
#include "step_string.h"
#include "step_value.h"

namespace ifc::step {
namespace {

// Keyword scanning stops at the first other character, so for "DATA('x',('IFC4'))" keyword_at
// returns "DATA"; the '-' lets names such as END-ISO-10303-21 scan as one keyword.
bool is_keyword_char(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

// Characters that the statement scanner must look at; all others are skipped.
constexpr std::array<bool, 256> statement_stops = [] {
    // One table lookup per byte lets the scan loop pass over ordinary text with a single test; '/'
    // is a stop only because it may open a comment.
    std::array<bool, 256> stops{};
    stops[static_cast<unsigned char>(';')] = true;
    stops[static_cast<unsigned char>('\'')] = true;
    stops[static_cast<unsigned char>('/')] = true;
    return stops;
}();

// The end (the ';') of the statement that starts at `pos`.
std::size_t find_statement_end(std::string_view text, std::size_t pos) {
    const std::size_t n = text.size();
    while (pos < n) {
        char c = text[pos];
        if (!statement_stops[static_cast<unsigned char>(c)]) {
            ++pos;
        } else if (c == ';') {
            return pos;
        } else if (c == '\'') {
            // skip_string returns the position after the closing quote, so the ';' in 'a;b' never
            // ends the statement; an unclosed string throws.
            pos = skip_string(text, pos);
        } else if (pos + 1 < n && text[pos + 1] == '*') {
            // A '/' followed by '*' opens a comment, which skip_space skips together with any
            // space after it; a lone '/' is ordinary text and handled by the last branch.
            pos = skip_space(text, pos);
        } else {
            ++pos;
        }
    }
    // Returned when the text ends before any ';'; the constructor reports it as a statement not
    // ended by ';'.
    return std::string_view::npos;
}

// Empty when `pos` is not at a keyword character, e.g. at the '(' of a complex instance
// "#1=(A()B())".
std::string_view keyword_at(std::string_view text, std::size_t pos) {
    std::size_t end = pos;
    while (end < text.size() && is_keyword_char(text[end])) ++end;
    return text.substr(pos, end - pos);
}

// Leading space and comments were already skipped by the caller, so only trailing space needs
// removing before the statement is compared with "HEADER", "ENDSEC" and the rest.
std::string_view trim_right(std::string_view s) {
    while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
    return s;
}

}  // namespace

bool is_space(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\v'; }

std::size_t skip_space(std::string_view text, std::size_t pos) {
    const std::size_t n = text.size();
    for (;;) {
        while (pos < n && is_space(text[pos])) ++pos;
        if (pos + 1 < n && text[pos] == '/' && text[pos + 1] == '*') {
            std::size_t end = text.find("*/", pos + 2);
            if (end == std::string_view::npos) throw ReadError("comment not closed");
            pos = end + 2;
        } else {
            return pos;
        }
    }
}

std::size_t skip_string(std::string_view text, std::size_t pos) {
    const char* data = text.data();
    const std::size_t n = text.size();
    // `pos` is at the opening quote, so the search starts one past it.
    ++pos;
    for (;;) {
        const void* quote = pos < n ? std::memchr(data + pos, '\'', n - pos) : nullptr;
        if (!quote) throw ReadError("string not closed");
        pos = static_cast<std::size_t>(static_cast<const char*>(quote) - data) + 1;
        // A quote followed at once by another is an escaped quote inside the string; the search
        // resumes after the pair. For "'it''s'" the quote at 3 is followed by one at 4, so the
        // search resumes at 5, finds the quote at 6 and returns 7.
        if (pos < n && data[pos] == '\'') {
            ++pos;  // doubled quote inside the string
        } else {
            return pos;
        }
    }
}

File::File(std::string_view text) : text_(text) {
    instances_.reserve(text.size() / 64);  // a typical instance takes 50 to 100 bytes
    enum class Section { none, header, data } section = Section::none;
    bool saw_magic = false, saw_data = false, saw_end = false;
    std::size_t pos = 0;
    std::size_t start = 0;  // of the statement (or open comment) being read, for messages
    try {
        while (!saw_end) {
            while (pos < text.size() && is_space(text[pos])) ++pos;
            start = pos;
            pos = skip_space(text, pos);
            // Running out of text ends the loop whether or not END-ISO-10303-21 was seen.
            if (pos >= text.size()) break;
            start = pos;
            const std::size_t end = find_statement_end(text, pos);
            if (end == std::string_view::npos) throw ReadError("statement not ended by ';'");
            const std::string_view statement = trim_right(text.substr(start, end - start));
            // Continues after the ';'.
            pos = end + 1;

            // The first statement must be the magic line; anything else leaves the loop, and the
            // check after it reports the file as not a STEP file.
            if (!saw_magic) {
                if (statement != "ISO-10303-21") break;  // reported below
                saw_magic = true;
            } else if (statement == "HEADER") {
                section = Section::header;
            } else if (statement == "ENDSEC") {
                section = Section::none;
            } else if (statement == "END-ISO-10303-21") {
                saw_end = true;
            } else if (section == Section::data) {
                add_instance(statement);
            } else if (keyword_at(statement, 0) == "DATA") {
                section = Section::data;  // edition 3 may name the section: DATA('name',('schema'));
                saw_data = true;
            } else if (section == Section::header) {
                read_header_entity(statement);
            } else {
                // E.g. an entity written after ENDSEC and before the next HEADER or DATA.
                throw ReadError("unexpected statement outside a section");
            }
        }
    } catch (const ReadError& error) {
        throw ReadError(where(start) + ": " + error.what());
    }
    if (!saw_magic) throw ReadError(where(0) + ": not a STEP file: it does not start with ISO-10303-21;");
    if (!saw_data) throw ReadError("no DATA section");
    // The index needs every instance and the largest id, so it is built only after the whole file
    // is split.
    build_index();
}

void File::read_header_entity(std::string_view statement) {
    // Other header entities are not read.
    if (keyword_at(statement, 0) != "FILE_SCHEMA") return;
    std::size_t open = statement.find('(');
    // The statement was trimmed on the right, so its last character must be the closing
    // parenthesis.
    if (open == std::string_view::npos || statement.back() != ')') throw ReadError("malformed FILE_SCHEMA");
    // Only the first attribute is parsed (limit 1); the rest of the statement is never examined.
    std::vector<Value> args = parse_attributes(statement.substr(open + 1, statement.size() - open - 2), 1);
    // FILE_SCHEMA(('IFC4')): the first name of the list.
    if (!args.empty() && args[0].kind == Value::Kind::list && !args[0].items.empty() &&
        args[0].items[0].kind == Value::Kind::string) {
        // The name stays empty unless the first attribute is a list whose first item is a string;
        // the string is decoded from its STEP escapes to UTF-16 and then converted to UTF-8. A
        // later FILE_SCHEMA replaces an earlier one.
        schema_ = fenwa_utf8::utf16_to_utf8(decode_step_string(args[0].items[0].text));
    }
}

std::string_view File::upper_case(std::string_view keyword) {
    // A name with no lower-case letter is returned as it is, a view into the file, and nothing is
    // allocated.
    if (std::none_of(keyword.begin(), keyword.end(), [](char c) { return c >= 'a' && c <= 'z'; })) return keyword;
    std::string upper(keyword);
    for (char& c : upper) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    // Equal names share one stored string. The returned view stays valid for the File's lifetime,
    // because unordered_set elements keep their address when the set rehashes.
    return *upper_names_.insert(std::move(upper)).first;
}

void File::add_instance(std::string_view statement) {
    // #123 = IFCWALL( ... )   or   #123 = ( A(...) B(...) )
    if (statement.empty() || statement[0] != '#') throw ReadError("expected an instance '#id = ...'");
    std::size_t pos = 1;
    std::uint64_t id = 0;
    const std::size_t digits_start = pos;
    while (pos < statement.size() && statement[pos] >= '0' && statement[pos] <= '9') {
        // Keeps id * 10 + digit within 64 bits for any digit.
        if (id > (UINT64_MAX - 9) / 10) throw ReadError("instance id too large");
        id = id * 10 + static_cast<unsigned>(statement[pos++] - '0');
    }
    // Rejects "#" alone and "#x".
    if (pos == digits_start) throw ReadError("expected digits after '#'");
    pos = skip_space(statement, pos);
    if (pos >= statement.size() || statement[pos] != '=') throw ReadError("expected '=' after #" + std::to_string(id));
    pos = skip_space(statement, pos + 1);

    Instance instance;
    instance.id = id;
    // For a complex instance the keyword is empty: `pos` stays at '(' and args becomes "A()B()"
    // with an empty entity.
    const std::string_view keyword = keyword_at(statement, pos);
    instance.entity = upper_case(keyword);
    pos = skip_space(statement, pos + keyword.size());
    // The parentheses between the outer pair are not checked here; parse_attributes checks them
    // when args is read.
    if (pos >= statement.size() || statement[pos] != '(' || statement.back() != ')')
        throw ReadError("#" + std::to_string(id) + ": expected '(' ... ')' after the entity name");
    instance.args = statement.substr(pos + 1, statement.size() - pos - 2);
    instances_.push_back(instance);
}

void File::build_index() {
    std::uint64_t max_id = 0;
    for (const Instance& instance : instances_) max_id = std::max(max_id, instance.id);
    auto duplicate = [&](const Instance& instance) {
        return ReadError(where(instance) + ": #" + std::to_string(instance.id) + " is defined twice");
    };
    // Exporters number instances densely; a lookup table is then cheapest.
    if (max_id <= 4 * static_cast<std::uint64_t>(instances_.size()) + 1024) {
        dense_index_.assign(static_cast<std::size_t>(max_id) + 1, 0);
        for (std::size_t i = 0; i < instances_.size(); ++i) {
            std::uint32_t& slot = dense_index_[static_cast<std::size_t>(instances_[i].id)];
            if (slot != 0) throw duplicate(instances_[i]);
            // Index + 1 is stored so that 0 can mark an empty slot.
            slot = static_cast<std::uint32_t>(i + 1);
        }
    } else {
        sparse_index_.reserve(instances_.size());
        for (std::size_t i = 0; i < instances_.size(); ++i) {
            // emplace returns false when the id is already present.
            if (!sparse_index_.emplace(instances_[i].id, static_cast<std::uint32_t>(i)).second) throw duplicate(instances_[i]);
        }
    }
}

std::size_t File::index_of(std::uint64_t id) const {
    // The dense table is used whenever it was built; the size test keeps any id beyond it, however
    // large, from indexing past the end.
    if (!dense_index_.empty() || sparse_index_.empty()) {
        if (id >= dense_index_.size() || dense_index_[static_cast<std::size_t>(id)] == 0) return npos;
        return dense_index_[static_cast<std::size_t>(id)] - 1;
    }
    auto it = sparse_index_.find(id);
    return it == sparse_index_.end() ? npos : it->second;
}

std::string File::where(std::size_t offset) const {
    offset = std::min(offset, text_.size());
    auto line = std::count(text_.begin(), text_.begin() + static_cast<std::ptrdiff_t>(offset), '\n') + 1;
    return "line " + std::to_string(line);
}

std::string File::where(const Instance& instance) const {
    // Works because args points into text_: the line reported is the one holding the instance's
    // opening parenthesis.
    return where(static_cast<std::size_t>(instance.args.data() - text_.data())) + ", #" + std::to_string(instance.id) +
           " " + std::string(instance.entity);
}

}  // namespace ifc::step
