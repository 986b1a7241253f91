// Where the exchange stands: one value, changed only by next_state(), whose
// table is the exchange's state machine (docs/architecture.md draws it).
#pragma once

enum class ExchangeState {
    off,       // switched off: the viewer's reports are not published, the timer does not poll
    on,        // switched on: the timer polls, the viewer's reports are published
    loading,   // on, and the viewer loads a model the exchange asked for: the
               // timer waits for the model-loaded event
    // Off, and a poll that message 1025 ran asked the viewer for a model:
    // nothing waits for its event, and the toggle forgets the request.
    off_loading,
};

// What changes the state. Everything else the exchange does (polls that
// load nothing, selection reports, failed writes) leaves it as it is.
enum class ExchangeStep {
    toggle,          // the ribbon's exchange button
    load_asked,      // load_ifc was called with File.fenwa's model and accepted it
    load_refused,    // load_ifc refused that model
    model_loaded,    // the viewer reports a model load, asked for or the user's
    ended,           // the plug-in is unloaded
};

ExchangeState next_state(ExchangeState state, ExchangeStep step);

// The exchange is switched on.
constexpr bool is_active(ExchangeState state)
{
    return state == ExchangeState::on || state == ExchangeState::loading;
}

// The viewer loads a model the exchange asked for.
constexpr bool is_loading_own_model(ExchangeState state)
{
    return state == ExchangeState::loading || state == ExchangeState::off_loading;
}

// The polling window's timer runs.
constexpr bool timer_polls(ExchangeState state)
{
    return state == ExchangeState::on;
}
