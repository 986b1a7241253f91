// The last `open` or `select` for an exchange folder, kept for `wait`, which
// runs as another process: what the plug-in's answer files looked like before
// the request. One small file a folder in the system's temporary folder.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "fenwa_exchange.h"

namespace fenwa_peer {

struct SavedRequest {
    std::string command;   // "open" or "select"
    bool answer_due = false;
    fenwa_exchange::Snapshot before;
};

// Where the request for `folder` is kept.
std::filesystem::path saved_request_path(const std::filesystem::path& folder);

// Throws fenwa_exchange::ExchangeError when the file cannot be written.
void save_request(const std::filesystem::path& folder, const SavedRequest& request);

// Nothing when no request was kept for `folder`, or its file is not one of ours.
std::optional<SavedRequest> load_request(const std::filesystem::path& folder);

}  // namespace fenwa_peer
