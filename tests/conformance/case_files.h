// The conformance cases for C++ tests: each NAME.json (ASCII JSON, texts as
// UTF-16 through \u escapes) with its NAME.bytes beside it, when there is one.
#pragma once

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace conformance {

// A JSON value: just what the case files use.
struct Json {
    // Which field holds the data depends on the kind: `flag` for boolean, `value` for number,
    // `text` for string, `items` for array, `members` for object. The fields of the other kinds
    // keep their defaults.
    enum Kind { null, boolean, number, string, array, object } kind = null;
    bool flag = false;
    double value = 0;
    std::u16string text;
    std::vector<Json> items;
    std::map<std::string, Json> members;

    bool is_null() const { return kind == null; }
    // A missing key gives one shared null value instead of throwing, and so does any key on a
    // value that is not an object, since its `members` is empty. Chained look-ups such as
    // `c["a"]["b"].text` therefore end in an empty text or a false flag.
    const Json& operator[](const std::string& key) const {
        static const Json absent;
        const auto it = members.find(key);
        return it == members.end() ? absent : it->second;
    }
    // Collects the text of each item in order. Items that are not strings give empty texts.
    std::vector<std::u16string> texts() const {
        std::vector<std::u16string> out;
        for (const Json& item : items) out.push_back(item.text);
        return out;
    }
    // Each item must be an array of at least two strings. `at` throws std::out_of_range on a
    // shorter item, and items past the second are ignored.
    std::vector<std::pair<std::u16string, std::u16string>> text_pairs() const {
        std::vector<std::pair<std::u16string, std::u16string>> out;
        for (const Json& item : items) out.emplace_back(item.items.at(0).text, item.items.at(1).text);
        return out;
    }
};

// A recursive-descent reader over the raw bytes. `at_` is the byte offset that every reader
// advances, and `fail` reports it.
class JsonReader {
public:
    explicit JsonReader(std::string source) : s_(std::move(source)) {}

    // One value, then only blanks: "1 2" reads 1 and then fails at byte 2.
    Json document() {
        Json value = read();
        skip_blanks();
        if (at_ != s_.size()) fail("text after the value");
        return value;
    }

private:
    [[noreturn]] void fail(const std::string& what) const {
        throw std::runtime_error("case JSON at byte " + std::to_string(at_) + ": " + what);
    }
    void skip_blanks() {
        while (at_ < s_.size() && (s_[at_] == ' ' || s_[at_] == '\n' || s_[at_] == '\r' || s_[at_] == '\t')) ++at_;
    }
    // Skips blanks first, so callers match punctuation without skipping themselves.
    bool take(char c) {
        skip_blanks();
        if (at_ < s_.size() && s_[at_] == c) {
            ++at_;
            return true;
        }
        return false;
    }
    void expect(char c) {
        if (!take(c)) fail(std::string("expected '") + c + "'");
    }
    // Does not skip blanks, because `read` has already done so. Nothing checks what follows the
    // word: "nullx" reads null and then fails at the next expected character or in `document`.
    bool take_word(const std::string& word) {
        if (s_.compare(at_, word.size(), word) != 0) return false;
        at_ += word.size();
        return true;
    }
    // Each ASCII byte becomes one UTF-16 unit as it stands. A string with no closing quote ends
    // the loop at the end of the text, and the final `expect` fails.
    std::u16string read_string() {
        expect('"');
        std::u16string out;
        while (at_ < s_.size() && s_[at_] != '"') {
            const char c = s_[at_++];
            if (static_cast<unsigned char>(c) >= 0x80) fail("case files are ASCII: write \\uXXXX");
            if (c != '\\') {
                out += static_cast<char16_t>(c);
                continue;
            }
            if (at_ >= s_.size()) fail("an escape cut short");
            const char e = s_[at_++];
            switch (e) {
            case '"': out += u'"'; break;
            case '\\': out += u'\\'; break;
            case '/': out += u'/'; break;
            case 'b': out += u'\b'; break;
            case 'f': out += u'\f'; break;
            case 'n': out += u'\n'; break;
            case 'r': out += u'\r'; break;
            case 't': out += u'\t'; break;
            case 'u': {
                unsigned unit = 0;
                const auto r = std::from_chars(s_.data() + at_, s_.data() + std::min(at_ + 4, s_.size()), unit, 16);
                if (r.ptr != s_.data() + at_ + 4) fail("\\u needs four hex digits");
                at_ += 4;
                out += static_cast<char16_t>(unit);   // surrogates too, paired or not
                break;
            }
            default: fail("unknown escape");
            }
        }
        expect('"');
        return out;
    }
    Json read() {
        skip_blanks();
        Json v;
        if (at_ >= s_.size()) fail("a value is missing");
        const char c = s_[at_];
        if (c == '"') {
            v.kind = Json::string;
            v.text = read_string();
        } else if (take('[')) {
            v.kind = Json::array;
            if (!take(']')) {
                // Values separated by commas. A trailing comma, as in "[1,]", makes `read` meet
                // ']' and fail with "not a value".
                do v.items.push_back(read()); while (take(','));
                expect(']');
            }
        } else if (take('{')) {
            v.kind = Json::object;
            if (!take('}')) {
                do {
                    skip_blanks();
                    const std::u16string key = read_string();
                    expect(':');
                    // The key is narrowed unit by unit, which keeps ASCII keys intact. A repeated
                    // key overwrites the earlier member.
                    v.members[std::string(key.begin(), key.end())] = read();
                } while (take(','));
                expect('}');
            }
        } else if (take_word("null")) {
        } else if (take_word("true")) {
            v.kind = Json::boolean;
            v.flag = true;
        } else if (take_word("false")) {
            v.kind = Json::boolean;
        } else {
            v.kind = Json::number;
            // The fallback for anything else, so a stray character fails here. std::from_chars
            // also takes forms strict JSON refuses, such as leading zeros or "inf".
            const auto r = std::from_chars(s_.data() + at_, s_.data() + s_.size(), v.value);
            if (r.ec != std::errc()) fail("not a value");
            at_ = static_cast<std::size_t>(r.ptr - s_.data());
        }
        return v;
    }

    std::string s_;
    std::size_t at_ = 0;
};

// Binary mode, so no newline translation. Throws if the file cannot be opened.
inline std::string file_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct Case {
    std::string name;
    std::optional<std::string> bytes;   // none: the case of a missing file
    Json expected;
};

// Every case in `folder` (not in its subfolders), sorted by name; at least
// `at_least` of them, or the folder is taken for the wrong one.
inline std::vector<Case> load_cases(const std::filesystem::path& folder, std::size_t at_least = 20) {
    // directory_iterator lists only this folder, in an unspecified order, hence the sort below. A
    // .bytes file without a matching .json is never looked at.
    std::vector<Case> cases;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().extension() != ".json") continue;
        Case c;
        c.name = entry.path().stem().string();
        c.expected = JsonReader(file_bytes(entry.path())).document();
        std::filesystem::path bytes = entry.path();
        bytes.replace_extension(".bytes");
        // `bytes` stays empty when no .bytes file exists, and the case then stands for a missing
        // file.
        if (std::filesystem::exists(bytes)) c.bytes = file_bytes(bytes);
        cases.push_back(std::move(c));
    }
    std::sort(cases.begin(), cases.end(), [](const Case& a, const Case& b) { return a.name < b.name; });
    if (cases.size() < at_least) throw std::runtime_error("conformance cases not found in " + folder.string());
    return cases;
}

}  // namespace conformance
