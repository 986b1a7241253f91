// viewer-sim --serve: the stand-in viewer for integrators. It loads the
// plug-in, gives it an exchange folder, switches the exchange on, opens a
// model and then runs the viewer's message loop until it is told to stop,
// playing the user from commands on standard input and telling what the
// viewer does as JSON lines on standard output (see README.md, Serve mode).
#pragma once

namespace sim {

// Reads its options from the process's command line (as UTF-16); never returns.
[[noreturn]] void serve();

}  // namespace sim
