// Where the exchange stands: one value with its data, changed only through
// after(), whose table is the exchange's state machine (docs/architecture.md
// draws it).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

enum class ExchangePhase {
    off,       // switched off: the viewer's reports are not published, the timer does not poll
    on,        // switched on: the timer polls, the viewer's reports are published
    loading,   // on, and the viewer loads the model the exchange asked for: the
               // timer waits for the model-loaded event
};

// What changes the state. Everything else the exchange does (polls that
// load nothing, selection reports, failed writes) leaves it as it is.
enum class ExchangeStep {
    toggle,          // the ribbon's exchange button
    load_asked,      // load_ifc was called with File.fenwa's model
    load_refused,    // load_ifc refused that model
    model_loaded,    // the viewer reports a model load, asked for or the user's
    timer_refused,   // the system would not start the polling timer
    taken,           // another viewer of the user switched on over the same folder
    ended,           // the plug-in is unloaded
};

class ExchangeState {
public:
    ExchangePhase phase() const { return phase_; }
    // The model handed to load_ifc, while the viewer loads it; empty otherwise.
    const std::u16string& requested_model() const { return requested_; }

    // The state after `step`; `requested` is the model of a load_asked.
    ExchangeState after(ExchangeStep step, std::u16string_view requested = {}) const;

    // The exchange is switched on.
    bool active() const { return phase_ != ExchangePhase::off; }
    // The viewer loads a model the exchange asked for.
    bool loading_own_model() const { return phase_ == ExchangePhase::loading; }
    // The polling window's timer runs.
    bool timer_polls() const { return phase_ == ExchangePhase::on; }

private:
    ExchangePhase phase_ = ExchangePhase::off;
    std::u16string requested_;
};

// The exchange folder in effect, and how the user's other viewers and the
// external application know it.
struct ExchangeFolder {
    std::u16string path;          // as chosen; empty while none is
    std::uint64_t identity = 0;   // platform::folder_identity(path); 0 while none is chosen
};

// A session of the exchange: switched on or off, over one folder. The
// toggle, another viewer switching on over the folder, a folder chosen with
// the options button and the unload each end one and start the next; what
// the exchange remembered for it (exchange.h) goes with it.
struct ExchangeSession {
    ExchangeState state;
    ExchangeFolder folder;
    std::uint64_t number = 0;   // the sessions ended before this one
};
