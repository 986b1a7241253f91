// `fenwa-peer serve`: the exchange folder over HTTP for a web page, on the
// loopback only, with the defences of web_guard.h and web_judge.h. Built on
// Boost.Beast.
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace fenwa_web {

struct ServerOptions {
    std::filesystem::path folder;
    unsigned short port = 0;                 // 0: a free port
    std::vector<std::string> origins;        // pages besides the bridge's own allowed to call it (normalised)
    std::string token;
    // A request body above this is refused with 413: a million GUIDs of 22
    // characters in JSON take 25 MB.
    std::size_t body_limit = 32u << 20;
    std::size_t header_limit = 16u << 10;
    std::size_t max_connections = 64;        // then the oldest waiting for its headers goes
    std::chrono::seconds header_timeout{10};    // to send a request's headers, and idle between two
    std::chrono::seconds request_timeout{30};   // to send a body, and to take an answer or an event
    std::chrono::seconds heartbeat{15};      // a comment line to an idle event stream
    std::chrono::milliseconds poll{50};      // how often the files' sizes and times are looked at
};

// Listens on 127.0.0.1 (and [::1] on the same port where the system has it),
// calls `listening` with the port and the page's first one-time code, and
// serves until SIGINT or SIGTERM. Returns 0, or throws std::runtime_error
// when it cannot listen.
int serve(const ServerOptions& options,
          const std::function<void(unsigned short port, const std::string& page_code)>& listening);

// A new token: 256 bits from the system's generator, as 64 hex digits.
std::string new_token();

}  // namespace fenwa_web
