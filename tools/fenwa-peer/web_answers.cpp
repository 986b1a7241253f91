/*
 * Builds the bridge's HTTP responses with Boost.Beast. `answer` is the base that the others build
 * on: it applies common_headers, sets the type and keep-alive, and fixes the length. refuse,
 * static_file and preflight call it and then add their own headers. The `origin` in Asked decides
 * whether cross-origin headers are sent: an empty origin sends none.
 */
#include "web_answers.h"

#include <nlohmann/json.hpp>

#include "web_assets.h"

namespace fenwa_web {

namespace http = boost::beast::http;
using nlohmann::json;

void common_headers(Response& response, const std::string& origin) {
    response.set(http::field::server, "fenwa-peer");
    response.set(http::field::cache_control, "no-store");
    response.set("X-Content-Type-Options", "nosniff");
    response.set("Referrer-Policy", "no-referrer");
    // A cross-origin grant is sent only for a given origin. `Vary: Origin` stops a cache from
    // replaying an answer granted to one origin to another.
    if (!origin.empty()) {
        response.set(http::field::access_control_allow_origin, origin);
        response.set(http::field::vary, "Origin");
    }
}

Response answer(const Asked& asked, http::status status, std::string body, std::string_view type) {
    Response response{status, asked.version};
    common_headers(response, asked.origin);
    response.set(http::field::content_type, std::string(type));
    response.keep_alive(asked.keep_alive);
    // For HEAD the body is left empty; the headers are still built as for GET.
    if (!asked.head) response.body() = std::move(body);
    response.prepare_payload();
    return response;
}

Response refuse(const Asked& asked, http::status status, std::string_view why, std::string_view allow) {
    // The replace error handler turns invalid UTF-8 in `why` into U+FFFD rather than throwing
    // while the refusal is being built.
    Response response = answer(asked, status, json{{"error", why}}.dump(-1, ' ', false, json::error_handler_t::replace),
                               "application/json");
    if (status == http::status::unauthorized) response.set(http::field::www_authenticate, "Bearer");
    if (!allow.empty()) response.set(http::field::allow, std::string(allow));
    return response;
}

Response static_file(const Asked& asked, std::string_view path) {
    // Any path other than the two scripts gets the page.
    std::string_view body = page_html;
    std::string_view type = "text/html; charset=utf-8";
    if (path == "/page.js" || path == "/fenwa-bridge.js") {
        body = path == "/page.js" ? page_js : client_js;
        type = "text/javascript; charset=utf-8";
    }
    Asked plain = asked;
    // With the origin cleared, the page and page.js carry no cross-origin grant, so other origins
    // cannot read them.
    if (path != "/fenwa-bridge.js") plain.origin.clear();   // only the client is for other pages
    Response response = answer(plain, http::status::ok, std::string(body), type);
    response.set("Content-Security-Policy",
                 "default-src 'none'; script-src 'self'; connect-src 'self'; style-src 'self' 'unsafe-inline'; "
                 "img-src 'self' data:; frame-ancestors 'none'; base-uri 'none'; form-action 'none'");
    response.set("X-Frame-Options", "DENY");
    return response;
}

Response preflight(const Asked& asked, bool private_network) {
    Response response = answer(asked, http::status::no_content, {}, "text/plain");
    response.body().clear();
    if (!asked.origin.empty()) {
        response.set(http::field::access_control_allow_methods, "GET, POST");
        response.set(http::field::access_control_allow_headers, "Authorization, Content-Type");
        // A browser may reuse this preflight answer for 600 seconds before asking again.
        response.set(http::field::access_control_max_age, "600");
        // A page on a public origin asks before it may reach the loopback.
        if (private_network) response.set("Access-Control-Allow-Private-Network", "true");
    }
    // The payload is prepared again after the body is cleared and the headers are added, so the
    // length headers match the empty body.
    response.prepare_payload();
    return response;
}

}  // namespace fenwa_web
