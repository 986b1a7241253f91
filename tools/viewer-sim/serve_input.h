// The stand-in's commands: standard input is read on a thread of its own, so
// that the viewer's message loop never waits for it. Each line goes to the
// main thread as a message posted to a window there; the plug-in is called
// only from that thread.
#pragma once

#include <windows.h>

#include <string>

namespace sim {

// Starts the reader. Each line (UTF-8, its CR LF or LF removed; typed at a
// console: as typed) is posted to `window` as `message` with a new
// std::string in LPARAM, which the receiver deletes; the end of the input is
// posted once with LPARAM 0.
void start_input_reader(HWND window, UINT message);

}  // namespace sim
