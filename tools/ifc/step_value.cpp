/*
 * Parses the attribute text of one instance into a tree of Value. Strings, enumerations, binaries,
 * type names and number literals are kept as views into that text, not decoded or converted. Each
 * call builds a Parser over the text: attributes reads the top-level comma-separated values up to
 * a limit, value chooses a branch by the first character, list reads parenthesised values
 * recursively, and number checks the literal's form. number_of turns a number Value into a double
 * later, when it is needed. Errors throw ReadError naming a 1-based column within the attribute
 * text.
 */
#include "step_value.h"

#include <charconv>
#include <string>

#include "ifc_model.h"
#include "step_file.h"

namespace ifc::step {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }

class Parser {
public:
    explicit Parser(std::string_view text) : text_(text) {}

    void attributes(std::size_t limit, std::vector<Value>& values) {
        // Cleared first, so a reused vector holds only this call's values.
        values.clear();
        pos_ = skip_space(text_, 0);
        // Empty or all-space text gives no values.
        if (pos_ >= text_.size()) return;  // no attributes at all
        // Stops at `limit` without reading further, so with limit 1 the text "a, )(" yields just
        // a. A trailing comma is consumed by expect, and the next value call then throws "expected
        // a value".
        while (values.size() < limit) {
            values.push_back(value(0));
            pos_ = skip_space(text_, pos_);
            if (pos_ >= text_.size()) break;
            expect(',');
        }
    }

private:
    // Nesting of lists and typed values beyond this depth throws instead of recursing further.
    static constexpr int max_depth = 64;

    [[noreturn]] void fail(const std::string& what) const {
        // The column counts within the attribute text, not the file, e.g. "expected ',' at column
        // 3 of the attributes".
        throw ReadError(what + " at column " + std::to_string(pos_ + 1) + " of the attributes");
    }

    void expect(char c) {
        if (pos_ >= text_.size() || text_[pos_] != c) fail(std::string("expected '") + c + "'");
        // Skips any space after the expected character, so callers find the next token directly.
        pos_ = skip_space(text_, pos_ + 1);
    }

    Value value(int depth) {
        if (depth > max_depth) fail("values nested too deeply");
        pos_ = skip_space(text_, pos_);
        if (pos_ >= text_.size()) fail("expected a value");
        Value v;
        const char c = text_[pos_];
        if (c == '$') {
            // '$' leaves the kind at its default, missing.
            ++pos_;
        } else if (c == '*') {
            v.kind = Value::Kind::derived;
            ++pos_;
        } else if (c == '#') {
            v.kind = Value::Kind::reference;
            std::size_t start = ++pos_;
            while (pos_ < text_.size() && is_digit(text_[pos_])) ++pos_;
            auto [end, error] = std::from_chars(text_.data() + start, text_.data() + pos_, v.reference);
            // Rejects '#' without digits; from_chars also fails when the digits overflow 64 bits.
            if (pos_ == start || error != std::errc()) fail("bad instance reference");
        } else if (c == '\'') {
            v.kind = Value::Kind::string;
            std::size_t start = pos_ + 1;
            pos_ = skip_string(text_, pos_);
            // The body excludes the quotes and keeps its escapes: 'a''b' gives "a''b", which
            // decode_step_string turns into a'b.
            v.text = text_.substr(start, pos_ - 1 - start);
        } else if (c == '"') {
            v.kind = Value::Kind::binary;
            // The binary ends at the next '"'; its digits are not checked.
            std::size_t end = text_.find('"', pos_ + 1);
            if (end == std::string_view::npos) fail("binary value not closed");
            v.text = text_.substr(pos_ + 1, end - pos_ - 1);
            pos_ = end + 1;
        } else if (c == '.') {
            v.kind = Value::Kind::enumeration;
            // ".T." gives "T"; the name between the dots is not checked.
            std::size_t end = text_.find('.', pos_ + 1);
            if (end == std::string_view::npos) fail("enumeration not closed by '.'");
            v.text = text_.substr(pos_ + 1, end - pos_ - 1);
            pos_ = end + 1;
        } else if (c == '(') {
            v.kind = Value::Kind::list;
            v.items = list(depth);
        } else if (is_digit(c) || c == '-' || c == '+') {
            number(v);
        } else if (is_letter(c)) {
            // E.g. IFCLABEL('x'): the name as written, with one string as its parameter.
            v.kind = Value::Kind::typed;
            std::size_t start = pos_;
            while (pos_ < text_.size() && (is_letter(text_[pos_]) || is_digit(text_[pos_]))) ++pos_;
            v.text = text_.substr(start, pos_ - start);
            pos_ = skip_space(text_, pos_);
            if (pos_ >= text_.size() || text_[pos_] != '(') fail("expected '(' after " + std::string(v.text));
            v.items = list(depth);
        } else {
            fail(std::string("unexpected character '") + c + "'");
        }
        return v;
    }

    // At '(': the comma-separated values up to the matching ')'.
    std::vector<Value> list(int depth) {
        std::vector<Value> items;
        pos_ = skip_space(text_, pos_ + 1);
        // "()" gives an empty list.
        if (pos_ < text_.size() && text_[pos_] == ')') {
            ++pos_;
            return items;
        }
        for (;;) {
            items.push_back(value(depth + 1));
            pos_ = skip_space(text_, pos_);
            if (pos_ < text_.size() && text_[pos_] == ')') {
                ++pos_;
                return items;
            }
            expect(',');
        }
    }

    // [sign] digits [. digits] [E [sign] digits]: real when it has a point or exponent.
    void number(Value& v) {
        std::size_t start = pos_;
        if (text_[pos_] == '-' || text_[pos_] == '+') ++pos_;
        std::size_t digits = pos_;
        while (pos_ < text_.size() && is_digit(text_[pos_])) ++pos_;
        // A sign with no digits, e.g. "+", throws.
        if (pos_ == digits) fail("bad number");
        v.kind = Value::Kind::integer;
        if (pos_ < text_.size() && text_[pos_] == '.') {
            v.kind = Value::Kind::real;
            ++pos_;
            while (pos_ < text_.size() && is_digit(text_[pos_])) ++pos_;
        }
        if (pos_ < text_.size() && (text_[pos_] == 'E' || text_[pos_] == 'e')) {
            v.kind = Value::Kind::real;
            ++pos_;
            if (pos_ < text_.size() && (text_[pos_] == '-' || text_[pos_] == '+')) ++pos_;
            std::size_t exponent = pos_;
            while (pos_ < text_.size() && is_digit(text_[pos_])) ++pos_;
            if (pos_ == exponent) fail("bad number exponent");
        }
        v.text = text_.substr(start, pos_ - start);
    }

    std::string_view text_;
    std::size_t pos_ = 0;
};

}  // namespace

void parse_attributes(std::string_view args, std::size_t limit, std::vector<Value>& values) {
    // This overload fills the caller's vector, so its storage is reused across calls.
    Parser(args).attributes(limit, values);
}

std::vector<Value> parse_attributes(std::string_view args, std::size_t limit) {
    std::vector<Value> values;
    Parser(args).attributes(limit, values);
    return values;
}

// An integer literal also comes back as a double.
double number_of(const Value& value) {
    if (value.kind != Value::Kind::integer && value.kind != Value::Kind::real) throw ReadError("expected a number");
    std::string_view text = value.text;
    if (!text.empty() && text[0] == '+') text.remove_prefix(1);  // from_chars takes no '+'
    // "1." and "1.E5" are STEP reals; from_chars reads them as C reads them.
    double number = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    // E.g. "1E999".
    if (error == std::errc::result_out_of_range) throw ReadError("number out of range: " + std::string(value.text));
    // Also rejects a literal that from_chars reads only in part.
    if (error != std::errc() || end != text.data() + text.size()) throw ReadError("bad number: " + std::string(value.text));
    return number;
}

}  // namespace ifc::step
