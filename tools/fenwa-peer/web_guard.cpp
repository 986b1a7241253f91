/*
 * Text checks the bridge applies to each request's headers and to its own settings, without
 * opening anything. Host and Origin are compared against exact spellings built from the port. The
 * token is taken from an Authorization header or the query and compared over the secret's full
 * length. An --origin value is rewritten into the exact form a browser sends, so that
 * origin_allowed can compare bytes.
 */
#include "web_guard.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace fenwa_web {

namespace {

bool same_ignoring_case(std::string_view a, std::string_view b) {
    // Lengths are compared first, then bytes with ASCII case folded. The unsigned char cast keeps
    // tolower defined for bytes above 127.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

}  // namespace

bool host_allowed(std::string_view host, unsigned short port) {
    // The last colon splits off the port: "[::1]:8080" gives "[::1]" and "8080". "[::1]" alone
    // splits at its inner colon and fails the port test. The port is compared as text, so "08080"
    // never matches 8080.
    const std::size_t colon = host.rfind(':');
    if (colon == std::string_view::npos) return false;
    if (host.substr(colon + 1) != std::to_string(port)) return false;
    const std::string_view name = host.substr(0, colon);
    return name == "127.0.0.1" || name == "[::1]" || same_ignoring_case(name, "localhost");
}

std::vector<std::string> own_origins(unsigned short port) {
    const std::string suffix = ":" + std::to_string(port);
    return {"http://127.0.0.1" + suffix, "http://localhost" + suffix, "http://[::1]" + suffix};
}

bool origin_allowed(std::string_view origin, const std::vector<std::string>& allowed) {
    return std::find(allowed.begin(), allowed.end(), origin) != allowed.end();
}

std::optional<std::string> normalised_origin(std::string_view origin, std::string& why) {
    const std::size_t colon_slashes = origin.find("://");
    // With no "://" the scheme comes out empty and is refused below, so colon_slashes + 3 is only
    // used after a match.
    std::string scheme(origin.substr(0, colon_slashes == std::string_view::npos ? 0 : colon_slashes));
    std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return std::tolower(c); });
    if (scheme != "http" && scheme != "https") {
        why = "an origin starts with http:// or https://";
        return std::nullopt;
    }
    std::string_view authority = origin.substr(colon_slashes + 3);
    if (authority.ends_with('/')) authority.remove_suffix(1);   // as a user may copy it from the address bar
    if (authority.find_first_of("/?#") != std::string_view::npos) {
        why = "an origin has no path, query or fragment";
        return std::nullopt;
    }
    if (authority.find('@') != std::string_view::npos) {
        why = "an origin names no user";
        return std::nullopt;
    }
    // The port: after the last colon that is not inside [an IPv6 address].
    const std::size_t bracket = authority.rfind(']');
    const std::size_t colon = authority.rfind(':');
    std::string_view host = authority;
    std::string port;
    if (colon != std::string_view::npos && (bracket == std::string_view::npos || colon > bracket)) {
        host = authority.substr(0, colon);
        const std::string_view digits = authority.substr(colon + 1);
        unsigned long value = 0;
        // Allowing at most five digits keeps stoul in range before the 1 to 65535 test.
        const bool number = !digits.empty() && digits.size() <= 5 &&
                            std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
        if (number) value = std::stoul(std::string(digits));
        if (!number || value < 1 || value > 65535) {
            why = "an origin's port is a number from 1 to 65535";
            return std::nullopt;
        }
        if (!(scheme == "http" && value == 80) && !(scheme == "https" && value == 443)) port = ":" + std::to_string(value);
    }
    if (host.empty()) {
        why = "an origin names a host";
        return std::nullopt;
    }
    const bool literal = host.front() == '[';   // an IPv6 address, [::1]
    // A bracketed host must end with ']' and hold no other bracket after its first character. An
    // unbracketed host may hold no bracket or colon.
    if (literal ? host.back() != ']' || host.find_first_of("[]", 1) != host.size() - 1
                : host.find_first_of("[]:") != std::string_view::npos) {
        why = "an origin's host is a name, an IPv4 address or an IPv6 address in brackets";
        return std::nullopt;
    }
    const bool plain = std::all_of(host.begin(), host.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        // Only printable ASCII other than '%' and '\\' is accepted: no spaces, controls or bytes
        // above 0x7E.
        return u > 0x20 && u < 0x7F && c != '%' && c != '\\';
    });
    if (!plain) {
        why = "an origin's host is ASCII: give a name of other letters in its punycode form (xn--...), as the browser sends it";
        return std::nullopt;
    }
    std::string lowered(host);
    std::transform(lowered.begin(), lowered.end(), lowered.begin(), [](unsigned char c) { return std::tolower(c); });
    return scheme + "://" + lowered + port;
}

bool same_secret(std::string_view given, std::string_view secret) {
    // Every byte of the secret is looked at, whatever `given` holds.
    unsigned difference = given.size() == secret.size() ? 0 : 1;
    for (std::size_t i = 0; i < secret.size(); ++i) {
        const unsigned char g = i < given.size() ? static_cast<unsigned char>(given[i]) : 0;
        difference |= g ^ static_cast<unsigned char>(secret[i]);
    }
    return difference == 0;
}

std::optional<std::string_view> bearer_token(std::string_view authorization) {
    authorization = trimmed(authorization);
    // The seven characters are "Bearer " with its space. "bearer   abc" yields "abc" after the
    // second trim; "Bearer" alone is refused.
    if (authorization.size() < 7 || !same_ignoring_case(authorization.substr(0, 7), "Bearer ")) return std::nullopt;
    const std::string_view token = trimmed(authorization.substr(7));
    if (token.empty()) return std::nullopt;
    return token;
}

std::optional<std::string_view> query_token(std::string_view target) {
    const std::size_t question = target.find('?');
    if (question == std::string_view::npos) return std::nullopt;
    std::string_view query = target.substr(question + 1);
    while (!query.empty()) {
        const std::size_t amp = query.find('&');
        const std::string_view pair = query.substr(0, amp);
        // The first pair that starts with "token=" wins; a later one is ignored.
        if (pair.starts_with("token=")) return pair.substr(6);
        if (amp == std::string_view::npos) break;
        query.remove_prefix(amp + 1);
    }
    return std::nullopt;
}

std::string_view target_path(std::string_view target) {
    return target.substr(0, target.find('?'));
}

bool is_json_content_type(std::string_view content_type) {
    // Parameters after ';' are dropped and the rest is trimmed, so " Application/JSON ;
    // charset=utf-8" is accepted.
    const std::string_view type = trimmed(content_type.substr(0, content_type.find(';')));
    return same_ignoring_case(type, "application/json");
}

bool token_acceptable(std::string_view token) {
    // The length is counted in bytes, and isalnum gets unsigned char so bytes above 127 are never
    // passed as negative values.
    return token.size() >= 32 && std::all_of(token.begin(), token.end(), [](char c) {
               return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_';
           });
}

}  // namespace fenwa_web
