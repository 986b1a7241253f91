// What `fenwa-peer serve` makes of a request from its start line and headers
// alone, before a byte of its body is read: the route, or the refusal with
// its status. Text work only (web_guard.h does the single checks).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fenwa_web {

enum class Route { page, page_script, client_script, state, events, selection, model, poke, session, link, none };

// A request's start line and the headers the bridge judges, as sent.
struct RequestHead {
    std::string_view method;
    std::string_view target;
    std::vector<std::string_view> hosts;        // every Host header
    std::optional<std::string_view> origin;
    std::optional<std::string_view> authorization;
    std::optional<std::string_view> content_type;
    std::optional<std::uint64_t> content_length;
    bool chunked = false;
};

struct JudgeRules {
    unsigned short port = 0;
    const std::vector<std::string>* origins = nullptr;   // allowed: the bridge's own and --origin
    std::uint64_t body_limit = 0;
    std::function<bool(std::string_view)> token_valid;   // the bridge's token or a page's session
};

struct Verdict {
    int status = 0;            // 0: go on; else refused with this status and `why`
    std::string why;
    std::string allow;         // the methods the route takes, for a 405
    Route route = Route::none;
    std::string origin;        // the caller's Origin when it is allowed: the answer grants it
    bool preflight = false;    // OPTIONS from an allowed origin, or from none
    bool reads_body = false;   // a change: its body is read next, up to body_limit
    std::uint64_t body_limit = 0;
};

// In this order: one Host (400 for two or more), naming the bridge (403); an
// allowed Origin (403); OPTIONS, a preflight; a known path (404); its method
// (405 with Allow); the token where the route needs one (401); a change's
// Content-Type (415) and length (413).
Verdict judge(const RequestHead& head, const JudgeRules& rules);

// The most a body of /v1/session may hold: its one code. Anyone may post
// there, so it never costs more.
inline constexpr std::uint64_t session_body_limit = 4096;

}  // namespace fenwa_web
