// The events that arrive while the exchange is inside a call of its own into
// the viewer: they wait, in the order they arrived, until that call has
// returned (exchange.h).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>

enum class Event : std::uint8_t {
    model_loaded,   // the viewer reports a model load
    selection,      // the viewer reports a selection change
    read_now,       // message 1025: one poll, on or off
    tick,           // the polling timer: a poll while the timer polls
    poll_owed,      // a poll that an interrupted one owes its session
    switch_on,      // the user clicked the toggle, which now shows on
    switch_off,     // the user clicked the toggle, which now shows off
    taken,          // another viewer of the user switched on over this folder
    ended,          // the plug-in is unloaded
};
inline constexpr std::size_t event_kinds = static_cast<std::size_t>(Event::ended) + 1;

// The events that end the session they arrive in: the work in progress
// stops at its next check.
constexpr bool ends_session(Event event)
{
    return event == Event::switch_on || event == Event::switch_off || event == Event::taken || event == Event::ended;
}

class NotedEvents {
public:
    struct Noted {
        Event event;
        std::uint64_t session;   // the session it arrived in (ExchangeSession::number)
    };

    // Notes `event` after the others. One that repeats the last one noted
    // adds nothing: a second model load, selection report, poll or takeover
    // in a row is the same event again (a toggle is not), and a poll serves
    // for a tick after it.
    void note(Event event, std::uint64_t session);
    bool empty() const { return waiting_.empty(); }
    // The oldest one, which leaves the queue.
    Noted take();
    void clear();

    // An event of this kind waits.
    bool waits(Event event) const { return count_[static_cast<std::size_t>(event)] != 0; }
    // Events that end a session, noted since the exchange was made: the
    // work in progress compares it with its value when it started.
    std::uint64_t endings() const { return endings_; }

private:
    std::deque<Noted> waiting_;
    std::array<std::size_t, event_kinds> count_{};
    std::uint64_t endings_ = 0;
};
