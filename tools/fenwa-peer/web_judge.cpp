/*
 * Decides from a request's head alone whether it goes on. judge runs web_guard's checks in a fixed
 * order against the route table and the JudgeRules. It returns a Verdict that either refuses with
 * a status or names the route, the origin to grant, and whether and how much body to read.
 */
#include "web_judge.h"

#include "web_guard.h"

namespace fenwa_web {

namespace {

struct RouteRule {
    std::string_view path;
    Route route;
    std::string_view method;   // the one method the route takes
    bool token;                // needs the token (or a session)
};

// Paths match exactly once the query is cut off. A path not listed gets a 404, and each path takes
// a single method.
constexpr RouteRule routes[] = {
    {"/", Route::page, "GET", false},
    {"/page.js", Route::page_script, "GET", false},
    {"/fenwa-bridge.js", Route::client_script, "GET", false},
    {"/v1/state", Route::state, "GET", true},
    {"/v1/events", Route::events, "GET", true},
    {"/v1/selection", Route::selection, "POST", true},
    {"/v1/model", Route::model, "POST", true},
    {"/v1/poke", Route::poke, "POST", true},
    {"/v1/link", Route::link, "POST", true},
    {"/v1/session", Route::session, "POST", false},   // its body holds the page's one-time code
};

// Keeps the allowed origin on a refusal so that its answer can still grant it; the Host and Origin
// refusals pass none.
Verdict refused(int status, std::string why, const std::string& origin = {}) {
    Verdict verdict;
    verdict.status = status;
    verdict.why = std::move(why);
    verdict.origin = origin;
    return verdict;
}

}  // namespace

Verdict judge(const RequestHead& head, const JudgeRules& rules) {
    // DNS rebinding: a page of another name that resolves to the loopback.
    if (head.hosts.size() > 1) return refused(400, "a request names one Host");
    if (head.hosts.empty() || !host_allowed(head.hosts.front(), rules.port))
        return refused(403, "the Host header does not name this bridge");
    // Another site's page: the browser tells where it comes from.
    std::string origin;
    // A request with no Origin goes on with an empty origin, so nothing is granted.
    if (head.origin) {
        if (!origin_allowed(*head.origin, *rules.origins)) return refused(403, "this origin is not allowed");
        origin = std::string(*head.origin);
    }
    Verdict verdict;
    verdict.origin = origin;
    // This returns before the route table is consulted, so an OPTIONS request to any path is
    // accepted.
    if (head.method == "OPTIONS") {   // a preflight, which carries no token
        verdict.preflight = true;
        return verdict;
    }
    const std::string_view path = target_path(head.target);
    const RouteRule* rule = nullptr;
    for (const RouteRule& candidate : routes)
        if (candidate.path == path) rule = &candidate;
    if (rule == nullptr) return refused(404, "no such resource", origin);
    if (head.method != rule->method) {
        verdict = refused(405, "only " + std::string(rule->method), origin);
        verdict.allow = rule->method;
        return verdict;
    }
    verdict.route = rule->route;
    if (rule->token) {
        std::optional<std::string_view> token = head.authorization ? bearer_token(*head.authorization) : std::nullopt;
        // An EventSource cannot send headers.
        if (!token && rule->route == Route::events) token = query_token(head.target);
        if (!token || !rules.token_valid(*token)) return refused(401, "the token is missing or wrong", origin);
    }
    // Only POST routes reach the body checks; a GET is finished here.
    if (rule->method != "POST") return verdict;
    if (!head.content_type || !is_json_content_type(*head.content_type))
        return refused(415, "a change is a POST with Content-Type: application/json", origin);
    verdict.reads_body = true;
    // The session route, open without a token, is held to 4096 bytes whatever rules.body_limit is.
    verdict.body_limit = rule->route == Route::session ? session_body_limit : rules.body_limit;
    // Only a declared Content-Length is checked here. A chunked body, or one with no length,
    // passes with body_limit set for its reading.
    if (head.content_length && *head.content_length > verdict.body_limit)
        return refused(413, "the body is larger than " + std::to_string(verdict.body_limit) + " bytes", origin);
    return verdict;
}

}  // namespace fenwa_web
