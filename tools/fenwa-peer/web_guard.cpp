#include "web_guard.h"

#include <algorithm>
#include <cctype>

namespace fenwa_web {

namespace {

bool same_ignoring_case(std::string_view a, std::string_view b) {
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
    const std::string_view type = trimmed(content_type.substr(0, content_type.find(';')));
    return same_ignoring_case(type, "application/json");
}

bool token_acceptable(std::string_view token) {
    return token.size() >= 32 && std::all_of(token.begin(), token.end(), [](char c) {
               return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_';
           });
}

}  // namespace fenwa_web
