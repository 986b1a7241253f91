// `fenwa-peer serve`: the bridge for web pages (web_server.h).
#include <fstream>
#include <iostream>

#include "peer_cli.h"
#include "web_guard.h"
#include "web_server.h"

namespace fenwa_peer {


int serve(const std::filesystem::path& folder, const ServeOptions& options, std::ostream& out, std::ostream& err) {
    fenwa_web::ServerOptions server;
    server.folder = folder;
    server.port = options.port;
    server.header_timeout = options.header_timeout;
    server.request_timeout = options.request_timeout;
    for (const std::string& origin : options.origins) {
        std::string why;
        // Each --origin is normalised before use. The first one that fails stops serve with
        // exit_usage and the reason.
        const std::optional<std::string> normalised = fenwa_web::normalised_origin(origin, why);
        if (!normalised) {
            err << "fenwa-peer: serve: --origin " << origin << ": " << why << " (http://host:port)\n";
            return exit_usage;
        }
        server.origins.push_back(*normalised);
    }
    if (options.token_file) {
        std::ifstream file(*options.token_file, std::ios::binary);
        std::string token;
        // Only the first line of the token file is used; a file that cannot be opened or is empty
        // gives exit_file_error.
        if (!file || !std::getline(file, token)) {
            err << "fenwa-peer: serve: cannot read the token file " << path_to_utf8(*options.token_file) << '\n';
            return exit_file_error;
        }
        while (!token.empty() && (token.back() == '\r' || token.back() == ' ')) token.pop_back();
        // Said without the token: it is a secret.
        if (!fenwa_web::token_acceptable(token)) {
            err << "fenwa-peer: serve: the token in " << path_to_utf8(*options.token_file)
                << " is too weak: at least 32 letters, digits, '-' or '_' (128 random bits or more)\n";
            return exit_usage;
        }
        server.token = token;
    } else {
        // Without a token file, a fresh token is made on each run.
        server.token = fenwa_web::new_token();
    }
    try {
        // fenwa_web::serve's result becomes the exit code; the callback gets the port it reports
        // and the one-time page code.
        return fenwa_web::serve(server, [&](unsigned short port, const std::string& page_code) {
            // The only place the token is ever shown. The page's link holds a
            // code that works once: the browser keeps the addresses it opens.
            const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/";
            // One JSON object on one line, built by hand; std::endl flushes it, so a process
            // reading `out` sees it at once.
            out << R"({"event":"listening","url":")" << url << R"(","token":")" << server.token << R"(","page":")"
                << url << "#code=" << page_code << "\"}" << std::endl;
            err << "fenwa-peer: serving " << path_to_utf8(folder) << " on http://127.0.0.1:" << port
                << "/ (Ctrl+C to stop)" << std::endl;
        });
    } catch (const std::exception& error) {
        // Any std::exception thrown while serving is reported and ends with exit_no_folder.
        err << "fenwa-peer: serve: " << error.what() << '\n';
        return exit_no_folder;
    }
}

}  // namespace fenwa_peer
