// Events the plug-in's boundary dropped, counted for the tests
// (headless_testing/headless.h reads the count).
#include "platform/headless/headless_state.h"

namespace platform {

void event_dropped() noexcept
{
    headless::detail::note_call("event_dropped");
    ++headless::detail::settings().dropped_events;
}

}  // namespace platform
