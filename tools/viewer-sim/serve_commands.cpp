#include "tools/viewer-sim/serve_commands.h"

#include "tools/viewer-sim/serve_json.h"
#include "tools/viewer-sim/serve_paths.h"
#include "tools/viewer-sim/serve_session.h"

#include <vector>

namespace sim {

namespace {

// Splits at runs of blanks and tabs, so "a  b" gives two words and an all-blank text none; at the
// last word end is npos, so substr takes the rest and the loop stops.
std::vector<std::string> words(const std::string& text)
{
    std::vector<std::string> out;
    std::size_t at = 0;
    while ((at = text.find_first_not_of(" \t", at)) != std::string::npos) {
        std::size_t end = text.find_first_of(" \t", at);
        out.push_back(text.substr(at, end - at));
        at = end;
    }
    return out;
}

// Cuts blanks and tabs at both ends; an all-blank text gives an empty string.
std::string trimmed(const std::string& text)
{
    std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return "";
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// The path of `open`: the rest of the line, blanks inside kept; one pair of
// double quotes around it is dropped.
std::string path_argument(const std::string& rest)
{
    std::string path = trimmed(rest);
    if (path.size() >= 2 && path.front() == '"' && path.back() == '"')
        path = path.substr(1, path.size() - 2);
    if (path.empty())
        throw CommandError("open: a model path is needed");
    // Windows would take the path up to the NUL: another file than the one named.
    if (path.find('\0') != std::string::npos)
        throw CommandError("open: a path holds no NUL character");
    return path;
}

CommandResult run(const std::string& command, const std::string& rest)
{
    std::vector<std::string> arguments = words(rest);
    // With no words the session clears the selection.
    if (command == "select") {
        session::user_select(arguments);
    } else if (command == "open") {
        session::user_open(full_windows_path(path_argument(rest)));
    } else if (command == "exchange") {
        if (arguments.size() != 1 || (arguments[0] != "on" && arguments[0] != "off"))
            throw CommandError("exchange: on or off");
        session::user_exchange(arguments[0] == "on");
    } else if (command == "poke") {
        if (!arguments.empty())
            throw CommandError("poke takes no argument");
        session::send_read_now();
        session::report();   // what the poll did, before the answer to the poke
        print_json(JsonLine().text("event", "poke"));
    } else if (command == "quit") {
        if (!arguments.empty())
            throw CommandError("quit takes no argument");
        return CommandResult::quit;
    } else {
        throw CommandError("unknown command: " + command + " (select, open, exchange, poke, quit)");
    }
    return CommandResult::go_on;
}

}  // namespace

CommandResult run_serve_command(const std::string& line)
{
    std::string text = trimmed(line);
    if (text.empty() || text[0] == '#')
        return CommandResult::go_on;
    // The rest keeps its leading blanks, which words and path_argument drop: "open  C:\a b.ifc"
    // gives command "open" and rest "  C:\a b.ifc", whose path is "C:\a b.ifc".
    std::size_t end = text.find_first_of(" \t");
    std::string command = text.substr(0, end);
    std::string rest = end == std::string::npos ? "" : text.substr(end);
    try {
        return run(command, rest);
    } catch (const CommandError& e) {
        print_json(JsonLine().text("error", e.text()).text("command", text));
        return CommandResult::go_on;
    }
}

}  // namespace sim
