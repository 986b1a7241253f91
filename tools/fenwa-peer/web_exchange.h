// What `fenwa-peer serve` knows of the exchange folder: the open model, the
// selection and the first object's properties, as the plug-in last finished
// writing them, followed by a thread of its own that polls the folder with
// settled reads (fenwa_exchange.h) and tells each change.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "fenwa_exchange.h"

namespace fenwa_web {

// The three files, decoded; a missing file is nothing.
struct ExchangeState {
    std::optional<std::u16string> model;
    std::optional<std::vector<std::u16string>> selection;
    std::optional<std::vector<fenwa_exchange::Property>> properties;
};

// {"model": PATH or null, "selection": [GUID...], "properties": [[NAME, VALUE]...] or null}
std::string state_json(const ExchangeState& state);

// The events for a change of one file, in the style of the stand-in's lines:
// {"event":"model","path":...}, {"event":"selection","guids":[...]},
// {"event":"properties","properties":[[NAME, VALUE]...]} (null for a file
// that is not there).
std::string model_event(const std::optional<std::u16string>& model);
std::string selection_event(const std::optional<std::vector<std::u16string>>& selection);
std::string properties_event(const std::optional<std::vector<fenwa_exchange::Property>>& properties);

// The three events that tell the whole state, for a client that starts listening.
std::vector<std::string> state_events(const ExchangeState& state);

class ExchangeFollower {
public:
    using Tell = std::function<void(std::string event)>;

    // Takes the folder's state (settled) before it returns; then a thread
    // polls every `interval` and calls `tell` with each change's event, on
    // that thread.
    ExchangeFollower(std::filesystem::path folder, std::chrono::milliseconds interval, Tell tell);
    ~ExchangeFollower();
    ExchangeFollower(const ExchangeFollower&) = delete;
    ExchangeFollower& operator=(const ExchangeFollower&) = delete;

    ExchangeState state() const;

    // The last error met reading the folder (gone, a file unreadable), empty
    // when the last poll read it well.
    std::string problem() const;

private:
    void follow();
    void poll_once(bool tell_changes);

    std::filesystem::path folder_;
    std::chrono::milliseconds interval_;
    Tell tell_;
    mutable std::mutex mutex_;
    ExchangeState state_;
    std::string problem_;
    std::condition_variable stop_signal_;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace fenwa_web
