// What the plug-in tells a debugger (DebugView, or the one attached to the viewer).
#include <windows.h>

#include "platform/platform.h"

namespace platform {

void event_dropped() noexcept
{
    OutputDebugStringW(L"fenwa: an event ended with an exception and was dropped\n");
}

}  // namespace platform
