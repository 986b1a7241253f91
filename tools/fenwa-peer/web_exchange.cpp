#include "web_exchange.h"

#include <nlohmann/json.hpp>

namespace fenwa_web {

namespace fx = fenwa_exchange;
using nlohmann::json;

namespace {

// Text as UTF-8 for JSON; an unpaired surrogate, which the files may hold,
// becomes U+FFFD.
std::string utf8(const std::u16string& text) { return fx::utf16_to_utf8(text); }

json model_json(const std::optional<std::u16string>& model) {
    return model ? json(utf8(*model)) : json(nullptr);
}

json selection_json(const std::optional<std::vector<std::u16string>>& selection) {
    json guids = json::array();
    if (selection)
        for (const std::u16string& guid : *selection) guids.push_back(utf8(guid));
    return guids;
}

json properties_json(const std::optional<std::vector<fx::Property>>& properties) {
    if (!properties) return nullptr;
    json pairs = json::array();
    for (const fx::Property& property : *properties) pairs.push_back({utf8(property.name), utf8(property.value)});
    return pairs;
}

std::string dump(const json& value) { return value.dump(-1, ' ', false, json::error_handler_t::replace); }

// One file read as the plug-in left it; nothing at all while it keeps changing.
template <class Value, class Decode>
std::optional<std::optional<Value>> settled(const std::filesystem::path& folder, std::string_view name,
                                            Decode decode) {
    const auto bytes = fx::detail::try_read_settled(fx::exchange_file(folder, name), fx::default_settle,
                                                     fx::settle_timeout);
    if (!bytes) return std::nullopt;
    if (!*bytes) return std::optional<Value>();
    return std::optional<Value>(decode(fx::decode(**bytes)));
}

// One quick read, maybe in the middle of a write: enough to see a change.
template <class Value, class Decode>
std::optional<Value> glimpse(const std::filesystem::path& folder, std::string_view name, Decode decode) {
    const auto bytes = fx::read_bytes(fx::exchange_file(folder, name));
    if (!bytes) return std::nullopt;
    return decode(fx::decode(*bytes));
}

// Takes a new settled value of one file into `kept` and tells it when it
// differs. The quick look spares the settled read (100 ms) while nothing changed.
template <class Value, class Decode, class Event>
void follow_file(const std::filesystem::path& folder, std::string_view name, Decode decode, Event event,
                 std::optional<Value>& kept, std::mutex& mutex, bool tell_changes,
                 const ExchangeFollower::Tell& tell) {
    // Only the follower's thread changes `kept`: it reads it without the lock.
    if (tell_changes && glimpse<Value>(folder, name, decode) == kept) return;
    auto value = settled<Value>(folder, name, decode);
    if (!value || (tell_changes && *value == kept)) return;
    {
        const std::lock_guard lock(mutex);
        kept = *value;
    }
    if (tell_changes) tell(event(*value));
}

}  // namespace

std::string state_json(const ExchangeState& state) {
    return dump(json{{"model", model_json(state.model)},
                     {"selection", selection_json(state.selection)},
                     {"properties", properties_json(state.properties)}});
}

std::string model_event(const std::optional<std::u16string>& model) {
    return dump(json{{"event", "model"}, {"path", model_json(model)}});
}

std::string selection_event(const std::optional<std::vector<std::u16string>>& selection) {
    return dump(json{{"event", "selection"}, {"guids", selection_json(selection)}});
}

std::string properties_event(const std::optional<std::vector<fx::Property>>& properties) {
    return dump(json{{"event", "properties"}, {"properties", properties_json(properties)}});
}

std::vector<std::string> state_events(const ExchangeState& state) {
    return {model_event(state.model), selection_event(state.selection), properties_event(state.properties)};
}

ExchangeFollower::ExchangeFollower(std::filesystem::path folder, std::chrono::milliseconds interval, Tell tell)
    : folder_(std::move(folder)), interval_(interval), tell_(std::move(tell)) {
    poll_once(false);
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

// An error reading the folder is kept for the state's readers; the next poll tries again.
void ExchangeFollower::poll_once(bool tell_changes) {
    try {
        follow_file<std::u16string>(folder_, fx::model_file, fx::model_path_from_text, model_event,
                                    state_.model, mutex_, tell_changes, tell_);
        follow_file<std::vector<std::u16string>>(folder_, fx::selection_file, fx::guids_from_text, selection_event,
                                                 state_.selection, mutex_, tell_changes, tell_);
        follow_file<std::vector<fx::Property>>(folder_, fx::properties_file, fx::properties_from_text,
                                               properties_event, state_.properties, mutex_, tell_changes, tell_);
        const std::lock_guard lock(mutex_);
        problem_.clear();
    } catch (const fx::ExchangeError& error) {
        const std::lock_guard lock(mutex_);
        problem_ = error.what();
    }
}

void ExchangeFollower::follow() {
    for (;;) {
        {
            std::unique_lock lock(mutex_);
            if (stop_signal_.wait_for(lock, interval_, [this] { return stopping_; })) return;
        }
        poll_once(true);
    }
}

}  // namespace fenwa_web
