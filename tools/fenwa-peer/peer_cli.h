// The fenwa-peer command line, independent of how the program gets its
// arguments (UTF-8 on every platform; main.cpp does the Windows conversion).
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace fenwa_peer {

enum ExitCode : int {
    exit_ok = 0,
    exit_no_folder = 2,     // exchange folder missing; no plug-in window to poke
    exit_file_error = 3,    // a file missing, unreadable or unwritable
    exit_no_answer = 4,     // wait: the plug-in did not answer in time
    exit_refused = 5,       // poke: the window refused message 1025
    exit_usage = 64,        // unknown command, bad option or argument; no folder given
};

// `args` without the program name; `default_folder` is $FENWA_EXCHANGE or empty.
int run(const std::vector<std::string>& args, const std::string& default_folder,
        std::ostream& out, std::ostream& err);

// Prints each change of the three exchange files, told by decoded content,
// polling every `interval`, until `count` changes have been printed (forever
// without a count); one JSON object a line with `json`.
int watch(const std::filesystem::path& folder, std::chrono::milliseconds interval,
          std::optional<long> count, bool json, std::ostream& out, std::ostream& err);

struct ServeOptions {
    unsigned short port = 0;
    std::vector<std::string> origins;
    std::optional<std::filesystem::path> token_file;
    std::chrono::seconds header_timeout{10};    // to send a request's headers, and idle between two
    std::chrono::seconds request_timeout{30};   // to send a body, and to take an answer
};

// The bridge for web pages: serves until interrupted. Its first line on `out`
// is {"event":"listening","url":...,"token":...}.
int serve(const std::filesystem::path& folder, const ServeOptions& options, std::ostream& out, std::ostream& err);

// The folder, each file's size and age, and on Windows whether the plug-in's
// window is there.
int status(const std::filesystem::path& folder, std::ostream& out, std::ostream& err);

// UTF-8 text <-> path, so that non-ASCII folders work on Windows too.
std::filesystem::path path_from_utf8(std::string_view utf8);
std::string path_to_utf8(const std::filesystem::path& path);

}  // namespace fenwa_peer
