// The shared clock of the headless backend: one millisecond later at each
// reading, so that every claim comes after the last.
#include "platform/headless/headless_state.h"

namespace platform {

std::uint64_t shared_clock_ms()
{
    headless::detail::note_call("shared_clock_ms");
    return ++headless::detail::settings().clock_ms;
}

}  // namespace platform
