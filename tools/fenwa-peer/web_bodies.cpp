/*
 * Reads one member from a JSON request body with a SAX parser, without building a document tree.
 * selection_body wants "guids" as an array of texts, and one_text_body wants a single named text.
 * MemberReader tracks nesting depth and whether the most recent top-level key is the wanted one,
 * and judges each value event against that. The first problem is recorded and returning false
 * stops the parse. finish then turns the state into BodyTexts, with no texts whenever there is a
 * problem.
 */
#include "web_bodies.h"

#include <nlohmann/json.hpp>

#include "fenwa_exchange.h"

namespace fenwa_web {

namespace fx = fenwa_exchange;
using nlohmann::json;

namespace {

// Takes the one member `wanted` of the top object: an array of texts, or a
// single text; every other member's value is skipped, however deep.
class MemberReader : public nlohmann::json_sax<json> {
public:
    // `array` chooses between an array of texts and a single text as the wanted value.
    MemberReader(std::string_view wanted, bool array) : wanted_(wanted), array_(array) {}

    bool null() override { return scalar(); }
    bool boolean(bool) override { return scalar(); }
    bool number_integer(number_integer_t) override { return scalar(); }
    bool number_unsigned(number_unsigned_t) override { return scalar(); }
    bool number_float(number_float_t, const string_t&) override { return scalar(); }
    bool binary(binary_t&) override { return scalar(); }

    bool string(string_t& value) override {
        // Wanted texts sit at depth 2 inside the array or at depth 1 as a single value. Any other
        // string goes through scalar(), which also refuses a bare string as the whole body.
        if (!in_member(array_ ? 2 : 1)) return scalar();
        std::u16string text = fx::utf8_to_utf16(value);   // the parser took only UTF-8
        if (!fx::is_one_line(text)) return fail(wrong_text());
        result.texts.push_back(std::move(text));
        // For an array, found_ is set when the array opens rather than here, so {"guids": []}
        // passes with no texts.
        if (!array_) found_ = true;
        return true;
    }

    bool start_object(std::size_t) override {
        if (depth_ == 0) top_is_object_ = true;
        else if (in_member(1) || (array_ && in_member(2))) return fail(wrong_text());
        return enter();
    }
    bool end_object() override { return leave(); }

    bool start_array(std::size_t) override {
        // A nested array inside the wanted array, or an array given where a single text is wanted,
        // is refused.
        if (in_member(1) && array_) {
            found_ = true;
        } else if (in_member(1) || (array_ && in_member(2))) {
            return fail(wrong_text());
        }
        return enter();
    }
    bool end_array() override { return leave(); }

    bool key(string_t& name) override {
        // Only keys of the top object are compared, so the same name deeper down is ignored. A
        // second occurrence of the wanted name fails even if the first was valid.
        if (depth_ == 1) {
            current_is_wanted_ = name == wanted_;
            if (current_is_wanted_ && seen_) return fail(std::string(wanted_) + ": given twice");
            seen_ = seen_ || current_is_wanted_;
        }
        return true;
    }

    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& error) override {
        return fail("the body is not JSON: " + std::string(error.what()));
    }

    // What was read, once the parse has ended.
    BodyTexts finish(bool parsed) {
        // A clean parse can still lack the member: for {"other": 1}, found_ stays false and the
        // problem becomes the wrong-text message.
        if (parsed && result.problem.empty()) {
            if (!top_is_object_) result.problem = "the body is not a JSON object";
            else if (!found_) result.problem = wrong_text();
        }
        // Texts are cleared on any problem, so a caller never gets a partial list.
        if (!result.problem.empty()) result.texts.clear();
        return std::move(result);
    }

private:
    // Inside the wanted member, `level` steps below the top object.
    bool in_member(int level) const { return depth_ == level && current_is_wanted_; }

    bool scalar() {
        if (depth_ == 0) return fail("the body is not a JSON object");
        if (in_member(1) || (array_ && in_member(2))) return fail(wrong_text());
        return true;
    }

    bool enter() {
        // start_object at depth 0 sets top_is_object_ before calling this, so only a top-level
        // array reaches this refusal.
        if (depth_ == 0 && !top_is_object_) return fail("the body is not a JSON object");
        ++depth_;
        return true;
    }

    bool leave() {
        --depth_;
        // Closing the wanted array clears the flag, so nothing later at depth 1 counts as inside
        // the member until a key sets it again.
        if (depth_ == 1 && array_ && current_is_wanted_) current_is_wanted_ = false;
        return true;
    }

    std::string wrong_text() const {
        const std::string name(wanted_);
        return array_ ? name + ": an array of GUIDs is needed, each a text without a line break or U+0000"
                      : name + ": a text without a line break or U+0000";
    }

    bool fail(std::string problem) {
        // Only the first problem is kept, because later events fired after a failure would
        // otherwise overwrite it.
        if (result.problem.empty()) result.problem = std::move(problem);
        return false;
    }

    std::string_view wanted_;
    bool array_;
    int depth_ = 0;
    bool top_is_object_ = false;
    bool current_is_wanted_ = false;
    bool seen_ = false;    // the member's name came
    bool found_ = false;   // and its value was of the right kind
    BodyTexts result;
};

BodyTexts read_member(std::string_view body, std::string_view member, bool array) {
    MemberReader reader(member, array);
    // The strict flag makes content after the JSON value a parse error; a false return from any
    // callback also ends the parse with `parsed` false.
    const bool parsed = json::sax_parse(body, &reader, json::input_format_t::json, true);
    return reader.finish(parsed);
}

}  // namespace

BodyTexts selection_body(std::string_view body) { return read_member(body, "guids", true); }

BodyTexts one_text_body(std::string_view body, std::string_view member) { return read_member(body, member, false); }

}  // namespace fenwa_web
