// A clock every process of the machine shares: milliseconds since it started.
#include <windows.h>

#include "platform/platform.h"

namespace platform {

std::uint64_t shared_clock_ms()
{
    return GetTickCount64();
}

}  // namespace platform
