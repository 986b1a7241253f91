// The plug-in's polling window as the external application and the checks
// see it: found by its class name Tfrm_fenwa.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace sim {

// The Tfrm_fenwa window of this process (the top one, as FindWindowW finds it),
// never another simulator's on the same desktop; null when there is none.
HWND find_plugin_window();
// Every top-level Tfrm_fenwa window of this process.
std::vector<HWND> plugin_windows();
// The colour the window paints its background with (COLORREF, red in the low
// byte), read by letting it erase a memory bitmap; nullopt-like -1 when it paints nothing.
long long background_color(HWND window);

}  // namespace sim
