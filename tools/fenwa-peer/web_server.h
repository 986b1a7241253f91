// `fenwa-peer serve`: the exchange folder over HTTP for a web page, on the
// loopback only, with the defences of web_guard.h. Built on Boost.Beast.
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
    std::vector<std::string> origins;        // pages besides the bridge's own allowed to call it
    std::string token;
    // A request body above this is refused with 413: a million GUIDs of 22
    // characters in JSON take 25 MB.
    std::size_t body_limit = 32u << 20;
    std::size_t header_limit = 16u << 10;
    std::size_t max_connections = 64;        // more are closed at once
    std::chrono::seconds request_timeout{30};   // to read one request, and idle between two
    std::size_t event_backlog = 1024;        // events a client may fall behind before it is dropped
    std::chrono::seconds heartbeat{15};      // a comment line to an idle event stream
    std::chrono::milliseconds poll{50};      // how often the folder is looked at
};

// Listens on 127.0.0.1 (and [::1] on the same port where the system has it),
// calls `listening` with the port, and serves until SIGINT or SIGTERM.
// Returns 0, or throws std::runtime_error when it cannot listen.
int serve(const ServerOptions& options, const std::function<void(unsigned short)>& listening);

// A new token: 256 bits from the system's generator, as 64 hex digits.
std::string new_token();

}  // namespace fenwa_web
