// The answers `fenwa-peer serve` sends: the headers each one carries, the
// JSON answers and refusals, the page and its scripts, a preflight's grant.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <boost/beast/http.hpp>

namespace fenwa_web {

using Response = boost::beast::http::response<boost::beast::http::string_body>;

// What an answer needs to know of its request.
struct Asked {
    unsigned version = 11;
    bool keep_alive = false;
    bool head = false;          // a HEAD request: the answer has no body
    std::string origin;         // the caller's Origin when it is allowed: the answer grants it
};

// The headers every answer carries, an event stream's too; `origin` is the
// caller's when it is an allowed one.
void common_headers(Response& response, const std::string& origin);

Response answer(const Asked& asked, boost::beast::http::status status, std::string body, std::string_view type);

// {"error": WHY}; a 401 also says how to authenticate, a 405 what is allowed.
Response refuse(const Asked& asked, boost::beast::http::status status, std::string_view why,
                std::string_view allow = {});

// The page and its scripts (`path` is "/", "/page.js" or "/fenwa-bridge.js"):
// no outside script, style or font, never framed. An allowed origin may
// import the client.
Response static_file(const Asked& asked, std::string_view path);

// The answer to OPTIONS: to an allowed origin, the methods and headers a
// change needs, and (for a public page) the local network.
Response preflight(const Asked& asked, bool private_network);

}  // namespace fenwa_web
