#include "web_exchange.h"

#include <nlohmann/json.hpp>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace fenwa_web {

namespace fx = fenwa_exchange;
using nlohmann::json;
using namespace std::chrono_literals;

namespace {

// A file whose time is this close to when it was read may be written again
// within the file system's time resolution (FAT keeps 2 s) with the same size
// and time: its bytes are compared once a second more until its time is older.
constexpr auto coarse_times = 2s;
constexpr auto recheck_pause = 1s;
// Above this, the memory a file's reading took is handed back to the system
// afterwards: a million GUIDs take hundreds of MB for a moment.
constexpr std::size_t large_file = 1u << 20;

// JSON text; an unpaired surrogate, which the files may hold, becomes U+FFFD.
std::string dump(const json& value) { return value.dump(-1, ' ', false, json::error_handler_t::replace); }

std::string text_json(std::u16string_view text) { return dump(json(fx::utf16_to_utf8(std::u16string(text)))); }

FileEvent framed(FileKind kind, std::string_view name, std::string_view member, const std::string& value) {
    std::string text = "data: {\"event\":\"" + std::string(name) + "\",\"" + std::string(member) + "\":";
    const std::size_t value_at = text.size();
    text.reserve(value_at + value.size() + 3);
    text += value;
    text += "}\n\n";
    return {kind, std::make_shared<const std::string>(std::move(text)), value_at};
}

std::optional<std::chrono::steady_clock::time_point> recheck_after(
    const std::optional<fx::detail::FileState>& stamp, std::chrono::steady_clock::time_point now) {
    if (stamp && std::filesystem::file_time_type::clock::now() - stamp->written < coarse_times)
        return now + recheck_pause;
    return std::nullopt;
}

void give_back_memory(std::optional<std::u16string>& text) {
    text.reset();
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

}  // namespace

std::string_view FileEvent::value() const {
    if (!framed) return "null";
    return std::string_view(*framed).substr(value_at, framed->size() - value_at - 3);
}

FileEvent model_event(const std::optional<std::u16string>& model) {
    return framed(FileKind::model, "model", "path", model ? text_json(*model) : "null");
}

// A million GUIDs are made into JSON one by one, without a document of them.
FileEvent selection_event(const std::optional<std::u16string>& text) {
    if (!text) return framed(FileKind::selection, "selection", "guids", "null");
    std::u16string list = fx::trim(*text);
    std::erase(list, u'\r');
    std::string value = "[";
    value.reserve(list.size() / 2 * 3 + 2);
    for (std::size_t start = 0; !list.empty();) {
        const std::size_t end = std::min(list.find(u'\n', start), list.size());
        if (start > 0) value += ',';
        value += text_json(std::u16string_view(list).substr(start, end - start));
        if (end == list.size()) break;
        start = end + 1;
    }
    value += ']';
    return framed(FileKind::selection, "selection", "guids", value);
}

FileEvent properties_event(const std::optional<std::vector<fx::Property>>& properties) {
    json pairs = nullptr;
    if (properties) {
        pairs = json::array();
        for (const fx::Property& property : *properties)
            pairs.push_back({fx::utf16_to_utf8(property.name), fx::utf16_to_utf8(property.value)});
    }
    return framed(FileKind::properties, "properties", "properties", dump(pairs));
}

std::string state_json(const ExchangeState& state) {
    const auto part = [&](FileKind kind) { return state[static_cast<std::size_t>(kind)].value(); };
    std::string text = "{\"model\":";
    text += part(FileKind::model);
    text += ",\"properties\":";
    text += part(FileKind::properties);
    text += ",\"selection\":";
    text += part(FileKind::selection);
    text += '}';
    return text;
}

ExchangeFollower::ExchangeFollower(std::filesystem::path folder, std::chrono::milliseconds interval, Tell tell)
    : folder_(std::move(folder)), interval_(interval), tell_(std::move(tell)) {
    state_ = {model_event(std::nullopt), selection_event(std::nullopt), properties_event(std::nullopt)};
    look(false);
    thread_ = std::thread([this] { follow(); });
}

ExchangeFollower::~ExchangeFollower() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    stop_signal_.notify_all();
    thread_.join();
}

ExchangeState ExchangeFollower::state() const {
    const std::lock_guard lock(mutex_);
    return state_;
}

std::string ExchangeFollower::problem() const {
    const std::lock_guard lock(mutex_);
    return problem_;
}

// An error reading the folder is kept for the state's readers; the next look tries again.
void ExchangeFollower::look(bool tell_changes) {
    try {
        for (const FileKind kind : {FileKind::model, FileKind::selection, FileKind::properties})
            look_at(kind, tell_changes);
        const std::lock_guard lock(mutex_);
        problem_.clear();
    } catch (const fx::ExchangeError& error) {
        const std::lock_guard lock(mutex_);
        problem_ = error.what();
    }
}

// Reads the file again only when its size or time changed since the last
// read, or when that read was too close to its time to tell (above).
void ExchangeFollower::look_at(FileKind kind, bool tell_changes) {
    static constexpr std::string_view names[] = {fx::model_file, fx::selection_file, fx::properties_file};
    const std::size_t index = static_cast<std::size_t>(kind);
    Watch& watch = watches_[index];
    const std::filesystem::path path = fx::exchange_file(folder_, names[index]);
    const auto now = std::chrono::steady_clock::now();
    const std::optional<fx::detail::FileState> stamp = fx::detail::file_state(path);
    const bool same_stamp = watch.read && stamp == watch.stamp;
    if (same_stamp && !(watch.recheck_at && now >= *watch.recheck_at)) return;
    if (same_stamp) {   // the bytes alone tell whether it changed
        const std::optional<std::string> glimpse = fx::read_bytes(path);
        if (glimpse && fx::detail::fnv1a(*glimpse) == watch.content) {
            watch.recheck_at = recheck_after(stamp, now);
            return;
        }
    }
    // Only what has settled is taken; a file still being written is looked at again next time.
    auto bytes = fx::detail::try_read_settled(path, fx::default_settle, fx::settle_timeout);
    if (!bytes) return;
    watch.read = true;
    watch.stamp = stamp;
    watch.recheck_at = recheck_after(stamp, now);
    watch.content = *bytes ? fx::detail::fnv1a(**bytes) : 0;
    std::optional<std::u16string> text;
    if (*bytes) text = fx::decode(**bytes);
    const bool large = *bytes && (*bytes)->size() > large_file;
    bytes.reset();
    FileEvent event;
    switch (kind) {
    case FileKind::model:
        event = model_event(text ? std::optional(fx::model_path_from_text(*text)) : std::nullopt);
        break;
    case FileKind::selection: event = selection_event(text); break;
    case FileKind::properties:
        event = properties_event(text ? std::optional(fx::properties_from_text(*text)) : std::nullopt);
        break;
    }
    if (large) give_back_memory(text);
    {
        const std::lock_guard lock(mutex_);
        if (state_[index].value() == event.value()) return;
        state_[index] = event;
    }
    if (tell_changes) tell_(std::move(event));
}

void ExchangeFollower::follow() {
    for (;;) {
        {
            std::unique_lock lock(mutex_);
            if (stop_signal_.wait_for(lock, interval_, [this] { return stopping_; })) return;
        }
        look(true);
    }
}

}  // namespace fenwa_web
