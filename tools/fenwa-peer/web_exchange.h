// What `fenwa-peer serve` knows of the exchange folder: the open model, the
// selection and the first object's properties, as the plug-in last finished
// writing them, followed by a thread of its own that looks at the files'
// sizes and times and reads a file again (settled, fenwa_exchange.h) only
// when it changed. Each change is made into its event once, for all streams.
#pragma once

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "fenwa_exchange.h"

namespace fenwa_web {

// The three files, in the order of their events.
enum class FileKind { model, selection, properties };
inline constexpr std::size_t file_kinds = 3;

// One file's state as the event that tells it, framed for an event stream:
// "data: {\"event\":\"selection\",\"guids\":[...]}\n\n". Shared by every
// stream and every answer that holds it; never changed once made.
struct FileEvent {
    FileKind kind = FileKind::model;
    std::shared_ptr<const std::string> framed;
    std::size_t value_at = 0;   // where the file's value starts in `framed`

    // The value alone: a path, [GUID...] or [[NAME, VALUE]...], or null.
    std::string_view value() const;
};

using ExchangeState = std::array<FileEvent, file_kinds>;

// The events of the three files as they are decoded: {"event":"model","path":...},
// {"event":"selection","guids":[...]}, {"event":"properties","properties":[[NAME, VALUE]...]},
// with null for a file that is not there.
FileEvent model_event(const std::optional<std::u16string>& model);
FileEvent selection_event(const std::optional<std::u16string>& text);   // GUID.fenwa's text
FileEvent properties_event(const std::optional<std::vector<fenwa_exchange::Property>>& properties);

// {"model": PATH or null, "selection": [GUID...] or null, "properties": [[NAME, VALUE]...] or null}
std::string state_json(const ExchangeState& state);

class ExchangeFollower {
public:
    using Tell = std::function<void(FileEvent event)>;

    // Takes the folder's state (settled) before it returns; then a thread
    // looks at the files every `interval` and calls `tell` with each
    // change's event, on that thread.
    ExchangeFollower(std::filesystem::path folder, std::chrono::milliseconds interval, Tell tell);
    ~ExchangeFollower();
    ExchangeFollower(const ExchangeFollower&) = delete;
    ExchangeFollower& operator=(const ExchangeFollower&) = delete;

    ExchangeState state() const;

    // The last error met reading the folder (gone, a file unreadable), empty
    // when the last look found it well.
    std::string problem() const;

private:
    // What the follower knows of one file's size and time.
    struct Watch {
        bool read = false;                                  // read at least once
        std::optional<fenwa_exchange::detail::FileState> stamp;
        std::optional<std::chrono::steady_clock::time_point> recheck_at;
        std::uint64_t content = 0;                          // FNV-1a of the bytes last read
    };

    void follow();
    void look(bool tell_changes);
    void look_at(FileKind kind, bool tell_changes);

    std::filesystem::path folder_;
    std::chrono::milliseconds interval_;
    Tell tell_;
    std::array<Watch, file_kinds> watches_;
    mutable std::mutex mutex_;
    ExchangeState state_;
    std::string problem_;
    std::condition_variable stop_signal_;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace fenwa_web
