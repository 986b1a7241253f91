// The web bridge's own judging and parsing: a request's start line and
// headers (Host, Origin, the token, Content-Type, the length), --origin's
// normalising, and the JSON bodies read straight into texts. Each against
// an oracle of its own: the rules in plain words, and nlohmann's document
// parser for the bodies.
#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "fenwa_exchange.h"
#include "fuzz_check.h"
#include "web_bodies.h"
#include "web_guard.h"
#include "web_judge.h"

namespace fw = fenwa_web;
using nlohmann::json;

namespace {

// The bridge's port; the allowed origins and every host that may pass carry it.
constexpr unsigned short port = 8123;
// The one token the rules' token_valid accepts; a request that passes on a closed route must carry
// it.
const std::string secret = "0123456789abcdef0123456789abcdef";

// Bytes are cast to unsigned char before tolower, so bytes above 0x7F are not passed as negative
// values.
std::string lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

// Drops only spaces and tabs at both ends, the blanks a header value may have around it.
std::string_view blanks_off(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// The fields of a request, one a line: method, target, then "H:host",
// "O:origin", "A:authorization", "T:type", "L:length".
void judge_case(std::string_view data) {
    std::vector<std::string_view> lines;
    // Splitting runs while start is at most the size, so a trailing LF yields a final empty line;
    // "GET\n/\n" gives "GET", "/" and "". A missing LF makes find return npos, which min turns
    // into the end.
    for (std::size_t start = 0; start <= data.size();) {
        const std::size_t end = std::min(data.find('\n', start), data.size());
        lines.push_back(data.substr(start, end - start));
        start = end + 1;
    }
    // Only an input with no LF gets here: without a method and a target there is nothing to judge.
    if (lines.size() < 2) return;
    fw::RequestHead head;
    head.method = lines[0];
    head.target = lines[1];
    for (std::size_t i = 2; i < lines.size(); ++i) {
        const std::string_view line = lines[i];
        // Lines not of the form "X:" are skipped, so any bytes still build some head.
        if (line.size() < 2 || line[1] != ':') continue;
        const std::string_view value = line.substr(2);
        switch (line[0]) {
        // Each H line adds a host, so repeated Host headers reach the judge.
        case 'H': head.hosts.push_back(value); break;
        case 'O': head.origin = value; break;
        case 'A': head.authorization = value; break;
        case 'T': head.content_type = value; break;
        // The length is the value's size times 1000: up to five bytes stays within the 5000 limit,
        // and six or more ("L:abcdef" gives 6000) exceed it.
        case 'L': head.content_length = value.size() * 1000; break;
        default: break;
        }
    }
    const std::vector<std::string> allowed = {"http://127.0.0.1:8123", "http://localhost:8123", "http://[::1]:8123",
                                              "https://app.example"};
    fw::JudgeRules rules;
    rules.port = port;
    rules.origins = &allowed;
    rules.body_limit = 5000;
    rules.token_valid = [](std::string_view token) { return fw::same_secret(token, secret); };
    const fw::Verdict verdict = fw::judge(head, rules);
    // Every refusal except a 400 must name its reason.
    if (verdict.status != 0 && verdict.status != 400) CHECK(!verdict.why.empty());
    // Status 0 means passed; the checks below hold only for passed requests.
    if (verdict.status != 0) return;
    // Passed: one Host, the bridge's own, spelt plainly.
    CHECK(head.hosts.size() == 1);
    const std::string host = lower(head.hosts.front());
    CHECK(host == "127.0.0.1:8123" || host == "localhost:8123" || host == "[::1]:8123");
    CHECK(host == "localhost:8123" || head.hosts.front() == host);
    // An Origin, when given, equals an allowed one exactly, case included.
    if (head.origin) CHECK(std::find(allowed.begin(), allowed.end(), *head.origin) != allowed.end());
    // A passed preflight skips the token and body checks.
    if (verdict.preflight) return;
    const std::string_view path = head.target.substr(0, head.target.find('?'));
    const bool open_route = path == "/" || path == "/page.js" || path == "/fenwa-bridge.js" || path == "/v1/session";
    if (!open_route) {
        // The token came as "Bearer TOKEN", or for the events only in the query.
        const bool bearer = head.authorization && lower(blanks_off(*head.authorization).substr(0, 7)) == "bearer " &&
                            blanks_off(blanks_off(*head.authorization).substr(7)) == secret;
        // The query form counts only on the events route, with "token=" and the token anywhere in
        // the target.
        const bool query = path == "/v1/events" && head.target.find("token=" + secret) != std::string_view::npos;
        CHECK(bearer || query);
    }
    // A passed POST has a JSON media type (before any ';' parameters, blanks and case aside), a
    // length within the limit when one is given, and a body the judge reads; any other passed
    // request is a GET without one.
    if (head.method == "POST") {
        CHECK(head.content_type.has_value());
        CHECK(lower(blanks_off(head.content_type->substr(0, head.content_type->find(';')))) == "application/json");
        CHECK(!head.content_length || *head.content_length <= verdict.body_limit);
        CHECK(verdict.reads_body);
    } else {
        CHECK(head.method == "GET" && !verdict.reads_body);
    }
}

// The texts nlohmann's document gives for the member; nothing when the body
// is not an object holding it once, of the right kind.
std::optional<std::vector<std::u16string>> document_texts(std::string_view body, const std::string& member,
                                                           bool array) {
    int times = 0;
    const json document = json::parse(
        body,
        [&](int level, json::parse_event_t event, json& parsed) {
            // Level 1 is the top object's members; counting the key there catches a member given
            // twice, which the document alone would hold once.
            if (event == json::parse_event_t::key && level == 1 && parsed == member) ++times;
            return true;
        },
        false);
    if (document.is_discarded() || !document.is_object() || times != 1) return std::nullopt;
    const json& value = document.at(member);
    std::vector<json> items;
    // The guids mode needs an array of texts; the path mode takes the member's value as its one
    // item.
    if (array && value.is_array()) items.assign(value.begin(), value.end());
    else if (!array) items.push_back(value);
    else return std::nullopt;
    std::vector<std::u16string> texts;
    for (const json& item : items) {
        if (!item.is_string()) return std::nullopt;
        const std::u16string text = fenwa_exchange::utf8_to_utf16(item.get<std::string>());
        // Every item must be a string that is still one line once turned into UTF-16.
        if (!fenwa_exchange::is_one_line(text)) return std::nullopt;
        texts.push_back(text);
    }
    return texts;
}

void body_case(std::string_view body, bool selection) {
    const fw::BodyTexts read = selection ? fw::selection_body(body) : fw::one_text_body(body, "path");
    const auto expected = document_texts(body, selection ? "guids" : "path", selection);
    // Where the oracle refuses, the bridge's reader must report a problem and give no texts;
    // otherwise it gives the same texts in the same order.
    if (!expected) {
        CHECK(!read.problem.empty() && read.texts.empty());
        return;
    }
    CHECK(read.problem.empty());
    CHECK(read.texts == *expected);
}

void origin_case(std::string_view origin) {
    std::string why;
    const auto normalised = fw::normalised_origin(origin, why);
    if (!normalised) {
        CHECK(!why.empty());
        return;
    }
    // An accepted origin is lowercase, http or https, and carries no default port of its scheme
    // (:80 for http, :443 for https).
    CHECK(*normalised == lower(*normalised));
    CHECK(normalised->starts_with("http://") || normalised->starts_with("https://"));
    CHECK(!normalised->ends_with(":80") || normalised->starts_with("https://"));
    CHECK(!normalised->ends_with(":443") || normalised->starts_with("http://"));
    const auto again = fw::normalised_origin(*normalised, why);   // a browser's form stays as it is
    CHECK(again && *again == *normalised);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The first byte picks the case and the rest is its input, so an empty input has nothing to
    // pick with.
    if (size == 0) return 0;
    const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    switch (data[0] % 4) {
    case 0: judge_case(rest); break;
    case 1: body_case(rest, true); break;
    case 2: body_case(rest, false); break;
    default: origin_case(rest); break;
    }
    return 0;
}
