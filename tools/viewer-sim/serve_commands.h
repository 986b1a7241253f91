// The stand-in's command language on standard input, one command a line:
//   select GUID...     the user selects these objects (none: clears the selection)
//   open PATH          the user opens a model (the rest of the line; quotes optional)
//   exchange on|off    the user clicks the exchange toggle unless it already is so
//   poke               message 1025 to the plug-in's window, as the external application sends it
//   quit               the plug-in is unloaded and the stand-in ends
// Blank lines and lines starting with # are skipped. A command the stand-in
// does not know, or one the viewer refuses, prints an "error" line.
#pragma once

#include <string>

namespace sim {

enum class CommandResult { go_on, quit };

CommandResult run_serve_command(const std::string& line);

}  // namespace sim
