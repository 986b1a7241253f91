// The plug-in's boundary with the viewer and the system: no exception may
// leave a call of theirs into the plug-in (an export, a callback, a window's
// message, timer or show). This is the last place one can be caught.
#pragma once

#include "platform/platform.h"

// Runs `action`. An exception from it drops the event instead: the viewer
// sees a call that did nothing, and platform::event_dropped() says so (a line
// for a debugger; the headless backend counts them).
template <class Action>
void guarded(Action&& action) noexcept
{
    try {
        action();
    } catch (...) {
        platform::event_dropped();
    }
}
