// Raising the viewer's events: at once, or posted to the simulator's main
// window and raised from its message loop.
#pragma once

#include "tools/viewer-sim/viewer_model.h"

#include <windows.h>

#include <string>

namespace sim {

// Calls every callback registered for the kind, in registration order.
void raise_event(EventKind kind);
// The selection changed through the plug-in: raised according to the selection mode.
void selection_changed_by_plugin();
// The plug-in asked for a model: opened and reported according to the model mode.
bool load_requested_by_plugin(const std::u16string& path);

// The simulator's hidden top-level main window, handed to on_plugin_load.
HWND main_window();
void create_main_window();
// Runs the message loop for the given time (0: only what is waiting).
void pump_messages(unsigned milliseconds);
// Runs the message loop until the condition holds or the time is up; true when it held.
template <class Condition>
bool pump_until(Condition condition, unsigned milliseconds);
bool pump_once(unsigned wait_milliseconds);   // one wait and dispatch round; false when nothing came
// Called after every round of the loop (the output of a running program is shown there).
void set_pump_hook(void (*hook)());

// Messages the loop has dispatched to Tfrm_fenwa since the process started.
struct PollTraffic {
    unsigned long long timer_ticks = 0;   // WM_TIMER
    unsigned long long poll_messages = 0;   // 1025 posted to it (sent ones do not pass the loop)
};
PollTraffic poll_traffic();

template <class Condition>
bool pump_until(Condition condition, unsigned milliseconds)
{
    ULONGLONG deadline = GetTickCount64() + milliseconds;
    while (!condition()) {
        ULONGLONG now = GetTickCount64();
        if (now >= deadline)
            return false;
        pump_once(static_cast<unsigned>(deadline - now < 20 ? deadline - now : 20));
    }
    return true;
}

}  // namespace sim
