// Which platform functions the core called, for tests that must prove what
// a code path may not call (the entry routine, say).
#include "platform/headless/headless_state.h"

namespace platform::headless {

void detail::note_call(const char* name)
{
    if (detail::settings().recording)
        detail::settings().calls.emplace_back(name);
}

// cppcheck-suppress unusedFunction ; steered by the native tests
void record_calls()
{
    detail::settings().recording = true;
}

// cppcheck-suppress unusedFunction ; steered by the native tests
const std::vector<std::string>& recorded_calls()
{
    return detail::settings().calls;
}

}  // namespace platform::headless
