// Events the plug-in's boundary dropped, counted for the tests.
#include "platform/headless/headless_state.h"

namespace platform {

void event_dropped() noexcept
{
    headless::detail::note_call("event_dropped");
    ++headless::detail::settings().dropped_events;
}

// cppcheck-suppress unusedFunction ; steered by the native tests
int headless::dropped_events()
{
    return detail::settings().dropped_events;
}

}  // namespace platform
