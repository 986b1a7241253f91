// Which platform functions the core called, for tests that must prove what
// a code path may not call (the entry routine, say).
#include "platform/headless/headless_state.h"

namespace platform::headless {

void detail::note_call(const char* name)
{
    if (detail::settings().recording)
        detail::settings().calls.emplace_back(name);
}

}  // namespace platform::headless
