/*
 * Turns a command line into one exchange-folder operation and its exit code. run takes an optional
 * leading --dir, answers help and --version, looks the command up in a table of allowed switches
 * and options, and parses the rest into an Arguments. It then calls one handler with a Context
 * that holds the folder and both streams. poke runs before any folder check, status before the
 * folder must exist, and every other command needs an existing folder. An ExchangeError thrown by
 * the exchange library is turned into exit code 2 or 3 at the end of run.
 */
#include "peer_cli.h"

#include <charconv>
#include <cstdio>
#include <map>
#include <set>
#include <system_error>

#include "fenwa_exchange.h"
#include "peer_output.h"
#include "peer_requests.h"

namespace fenwa_peer {

namespace fx = fenwa_exchange;

namespace {

// Printed as is for help, --help and -h; the exit codes and messages it documents are the ones the
// handlers below return, so the two have to be kept in step.
constexpr std::string_view usage_text =
R"(usage: fenwa-peer [--dir DIR] COMMAND ...

Does from a shell what the Fenwa application does with the exchange folder
shared with the fenwa plug-in in BIM Vision. DIR is the exchange folder
(default: $FENWA_EXCHANGE; one of the two is needed, "." for the current folder).

Commands:
  open [--bom] [--crlf] PATH      write PATH into File.fenwa: the viewer loads that model
  select [--bom] [--crlf] GUID... write the GUIDs into GUID.fenwa: the viewer selects them
  poke                            post message 1025 to the plug-in's window (Windows only): the
                                  viewer that holds the exchange of DIR, else any
                                  so that it reads the files now, not at its next poll
  wait [--timeout SECONDS]        wait until the plug-in has answered the last open or
                                  select: it has written Properties.fenwa or GUID.fenwa
                                  since (default 5 s); a request it ignores times out
  selection [--json]              print the GUIDs in GUID.fenwa, one per line
  model [--json]                  print the model path in File.fenwa
  properties [--json]             print Properties.fenwa decoded, "name = value" per line,
                                  or as a JSON array of {"name", "value"} objects
  watch [--interval MS] [--count N] [--json]
                                  print each change of the three files as it happens,
                                  checking every MS milliseconds (default 250), until
                                  N changes have been printed (default: until Ctrl+C);
                                  a change is printed once the file has settled
  serve [--port N] [--origin ORIGIN]... [--token-file FILE]
        [--header-timeout SECONDS] [--request-timeout SECONDS]
                                  the bridge for web pages: an HTTP server on 127.0.0.1
                                  (and [::1]) only, port N (default 0: a free one), with
                                  the viewer's state, its changes as server-sent events and
                                  requests to select and open, and a page at /. Its first
                                  line is {"event":"listening","url":URL,"token":TOKEN,
                                  "page":LINK}; every request needs the token, and LINK
                                  opens the page once. ORIGIN: a page elsewhere allowed
                                  to call it (http://host:port); FILE: a fixed token;
                                  --header-timeout: how long a connection may take to send
                                  a request's headers, or stay idle between two, before it
                                  is closed (default 10); --request-timeout: how long it may
                                  take to send a body or to take an answer (default 30)
  status                          the folder, each file's size and age, the plug-in's window
  help, --version                 this text; the version

--bom starts the file with a byte-order mark; --crlf ends every line, the last
one too, with CR LF. Without them a file is written the way the plug-in writes.
Files are replaced in one step; no file is ever removed. Reads decode the files
as the plug-in reads them, once a file has settled: the plug-in replaces its files
whole, but another program may write in place, so a file is taken only when two
reads 100 ms apart find it the same. Output is UTF-8: an unpaired surrogate, which the
files may hold, is printed as U+FFFD. An argument to open or select that is
not Unicode text (an unpaired surrogate, bytes that are not UTF-8) is refused.

Exit codes: 0 done; 2 exchange folder missing, or no plug-in window to poke;
3 a file missing, unreadable (a folder in its place, say) or unwritable; 4 no
answer in time; 5 the plug-in's window refused message 1025; 64 unknown command,
bad usage or no folder given.
)";

// Returns the code it is given, so a handler can report and leave in one statement: return
// fail(...).
int fail(std::ostream& err, int code, std::string_view message) {
    err << "fenwa-peer: " << message << '\n';
    return code;
}

// Like fail, but adds a pointer to the help text and always returns exit_usage.
int usage_error(std::ostream& err, std::string_view message) {
    err << "fenwa-peer: " << message << "\n(try 'fenwa-peer help')\n";
    return exit_usage;
}

// One command's arguments: switches like --bom, options with a value like
// --count 3, and the operands; "--" ends the switches and options.
struct Arguments {
    std::set<std::string> switches;
    std::map<std::string, std::string> options;            // the last value of each
    // serve reads this list rather than the map, so a repeated --origin adds one origin per use,
    // while a repeated --port is applied in order and the last one wins.
    std::vector<std::pair<std::string, std::string>> every_option;   // all, in order
    std::vector<std::string> operands;
};

// Empty when `args` fit; otherwise what is wrong with them.
std::string parse_arguments(const std::vector<std::string>& args, const std::set<std::string>& switches,
                            const std::set<std::string>& options, Arguments& parsed) {
    // Set by "--"; from then on even "--bom" counts as an operand, so an open PATH that starts
    // with "--" can be given.
    bool operands_only = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Only a leading "--" marks a switch or option, so "-x" and a lone "-" are operands.
        if (operands_only || !arg.starts_with("--")) {
            parsed.operands.push_back(arg);
        } else if (arg == "--") {
            operands_only = true;
        } else if (switches.contains(arg)) {
            parsed.switches.insert(arg);
        } else if (options.contains(arg)) {
            // An option as the last argument has no value to take.
            if (i + 1 == args.size()) return arg + " needs a value";
            // The next argument is taken as the value whatever it looks like: "--count --json"
            // makes "--json" the count, which positive_number then refuses.
            parsed.options[arg] = args[++i];
            parsed.every_option.emplace_back(arg, args[i]);
        } else {
            // Parsing stops at the first unknown option; run discards whatever was parsed before
            // it.
            return "unknown option '" + arg + "'";
        }
    }
    return {};
}

// %g drops trailing zeros: 5 gives "5 s" and 2.5 gives "2.5 s".
std::string seconds_text(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%g s", seconds);
    return text;
}

// A whole positive number, or nothing.
std::optional<long> positive_number(const std::string& text) {
    long value = 0;
    // from_chars takes base-10 digits with an optional minus sign only: "+5", " 5" and "10ms" all
    // fail, and a value too large for long gives result_out_of_range.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The end check refuses trailing text and the value check refuses 0 and negatives, so "250"
    // gives 250 while "0" and "-3" give nothing.
    if (error != std::errc() || end != text.data() + text.size() || value <= 0) return std::nullopt;
    return value;
}

// Holds references to the caller's streams; run builds it from its own parameters, so it lives no
// longer than that call.
struct Context {
    std::filesystem::path folder;
    std::ostream& out;
    std::ostream& err;
};

// A file that cannot be read throws; a missing one is an error only here,
// where the command was asked to show it.
int no_such_file(const Context& context, std::string_view name) {
    // Reports the full path of the missing file, as exchange_file builds it, with exit_file_error.
    return fail(context.err, exit_file_error,
                "cannot read " + path_to_utf8(fx::exchange_file(context.folder, name)) + ": no such file");
}

// Kept for `wait`, which runs as another process. The request is written
// whether or not this works, so a failure is only told.
void remember(const Context& context, std::string command, const fx::Request& request) {
    // Called after the file is written, so a failure here cannot undo the request; the command
    // still exits with exit_ok.
    try {
        // answer_due and before come from the write: before is the state that wait later compares
        // against, and answer_due tells whether the plug-in is expected to answer at all.
        save_request(context.folder, {std::move(command), request.answer_due, request.before});
    } catch (const fx::ExchangeError& error) {
        context.err << "fenwa-peer: warning: wait will not know this request: " << error.what() << '\n';
    }
}

fx::WriteOptions write_options(const Arguments& args) {
    // A switch that was not given leaves its field false, which writes the file the way the
    // plug-in writes it.
    return {.byte_order_mark = args.switches.contains("--bom"), .crlf = args.switches.contains("--crlf")};
}

int open_model(const Context& context, const Arguments& args) {
    // The check comes before any validation, so neither zero paths nor two paths reach the file.
    if (args.operands.size() != 1) return usage_error(context.err, "open takes exactly one PATH");
    // Text to write must come through unchanged: malformed UTF-8 (or, on
    // Windows, an unpaired surrogate, which main.cpp passes on as a byte no
    // UTF-8 holds) would otherwise be written as U+FFFD and name another file.
    if (!fenwa_utf8::is_utf8(args.operands[0]))
        return usage_error(context.err, "open: the PATH is not Unicode text (bytes that are not UTF-8, "
                                        "or an unpaired surrogate)");
    const std::u16string path = fx::utf8_to_utf16(args.operands[0]);
    // The check runs on the converted UTF-16 text, the form that is written; nothing is written
    // when it fails.
    if (!fx::is_one_line(path)) return usage_error(context.err, "open: a PATH cannot hold a line break");
    remember(context, "open", fx::write_model_path(context.folder, path, write_options(args)));
    return exit_ok;
}

// No operands is accepted and writes an empty selection.
int select_objects(const Context& context, const Arguments& args) {
    std::vector<std::u16string> guids;
    // Every GUID is checked before write_selection is called, so one bad GUID means nothing is
    // written, not a partial list.
    for (const std::string& guid : args.operands) {
        if (!fenwa_utf8::is_utf8(guid))
            return usage_error(context.err, "select: a GUID is not Unicode text (bytes that are not UTF-8, "
                                            "or an unpaired surrogate)");
        guids.push_back(fx::utf8_to_utf16(guid));
        if (!fx::is_one_line(guids.back())) return usage_error(context.err, "select: a GUID cannot hold a line break");
    }
    remember(context, "select", fx::write_selection(context.folder, guids, write_options(args)));
    return exit_ok;
}

int poke(const Context& context) {
    // request_read_now is given the folder so that it can prefer the viewer that holds this
    // exchange.
    switch (fx::request_read_now(context.folder)) {
    case fx::Poke::posted:
        return exit_ok;
    case fx::Poke::no_window:
        // Exit code 2 is shared with a missing folder, as the usage text states.
        return fail(context.err, exit_no_folder,
                    "no window of class Tfrm_fenwa: is BIM Vision running with the fenwa plug-in?");
    case fx::Poke::refused:
        return fail(context.err, exit_refused,
                    "the Tfrm_fenwa window refused message 1025 (is the viewer running as another user "
                    "or with higher rights?)");
    case fx::Poke::not_windows:
        // Leaves the switch to the shared message below, which also covers any other value of
        // Poke.
        break;
    }
    return fail(context.err, exit_no_folder,
                "poke needs Windows: message 1025 goes to the plug-in's window in the viewer");
}

int wait_for_answer(const Context& context, const Arguments& args) {
    double seconds = 5;
    if (auto it = args.options.find("--timeout"); it != args.options.end()) {
        const std::string& text = it->second;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
        // The range is open at both ends, and the negated test also refuses "nan", for which every
        // comparison is false; "inf" fails the upper bound.
        if (error != std::errc() || end != text.data() + text.size() || !(seconds > 0 && seconds < 86400))
            return usage_error(context.err, "--timeout needs a number of seconds above 0");
    }
    // Fractions are truncated to whole milliseconds: 2.5 gives 2500 ms, while 0.0004 gives 0 ms.
    const auto timeout = std::chrono::milliseconds(static_cast<long long>(seconds * 1000));
    // Reads what remember saved during an earlier open or select, which may have run in another
    // process.
    const std::optional<SavedRequest> request = load_request(context.folder);
    // Without a saved request a snapshot taken now is the baseline, so any later write by the
    // plug-in counts as the answer.
    if (fx::wait_for_answer(context.folder, request ? request->before : fx::take_snapshot(context.folder), timeout))
        return exit_ok;
    // The checks run in order: the first and last cases add to this hint, while the two cases
    // where no answer was due replace it, because there the exchange being switched off is not the
    // reason.
    std::string why = ": is the exchange switched on in the viewer?";
    if (!request)
        why += " (no open or select was made for this folder: waited for any write of the plug-in)";
    else if (!request->answer_due && request->command == "select")
        why = ": the last select asked for nothing new (GUID.fenwa held that list already, or it was empty), "
              "and the plug-in ignores that";
    else if (!request->answer_due)
        why = ": the last open asked for nothing to select (GUID.fenwa is empty, or File.fenwa named that "
              "model already); select an object of the model after it to see the load answered";
    else if (request->command == "open")
        why += " A model that is open already, or that the viewer could not open before, gets no answer.";
    return fail(context.err, exit_no_answer,
                "no answer in Properties.fenwa within " + seconds_text(seconds) + why);
}

int print_selection(const Context& context, const Arguments& args) {
    // A missing file comes back as nullopt; a file that exists but cannot be read throws, and run
    // turns that into exit_file_error.
    const auto guids = fx::read_selection(context.folder);
    if (!guids) return no_such_file(context, fx::selection_file);
    if (args.switches.contains("--json"))
        context.out << json_texts(*guids) << '\n';
    else
        print_guids(context.out, *guids);
    return exit_ok;
}

int print_model(const Context& context, const Arguments& args) {
    const auto path = fx::read_model_path(context.folder);
    if (!path) return no_such_file(context, fx::model_file);
    // In JSON an empty path still prints "" so there is always a value to parse; plain output
    // prints nothing for it.
    if (args.switches.contains("--json"))
        context.out << json_string(fx::utf16_to_utf8(*path)) << '\n';
    else if (!path->empty())
        context.out << fx::utf16_to_utf8(*path) << '\n';
    return exit_ok;
}

int print_properties_file(const Context& context, const Arguments& args) {
    const auto properties = fx::read_properties(context.folder);
    if (!properties) return no_such_file(context, fx::properties_file);
    // print_properties chooses between the "name = value" lines and the JSON array.
    print_properties(context.out, *properties, args.switches.contains("--json"));
    return exit_ok;
}

int watch_files(const Context& context, const Arguments& args) {
    // With count left empty, watch runs until it is stopped.
    std::chrono::milliseconds interval{250};
    std::optional<long> count;
    if (auto it = args.options.find("--interval"); it != args.options.end()) {
        const auto ms = positive_number(it->second);
        if (!ms) return usage_error(context.err, "--interval needs a whole number of milliseconds above 0");
        interval = std::chrono::milliseconds(*ms);
    }
    if (auto it = args.options.find("--count"); it != args.options.end()) {
        // The option is parsed into count first and then tested, so a bad value both empties count
        // and ends the command.
        count = positive_number(it->second);
        if (!count) return usage_error(context.err, "--count needs a whole number above 0");
    }
    return watch(context.folder, interval, count, args.switches.contains("--json"), context.out, context.err);
}

int serve_bridge(const Context& context, const Arguments& args) {
    ServeOptions options;
    // Options are applied in the order they were given; those not given keep the defaults of
    // ServeOptions.
    for (const auto& [option, value] : args.every_option) {
        if (option == "--origin") {
            options.origins.push_back(value);
        } else if (option == "--token-file") {
            options.token_file = path_from_utf8(value);
        } else if (option == "--port") {
            long port = 0;
            const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), port);
            // Unlike the timeouts, 0 is accepted here; the usage text gives it as the default and
            // says it means a free port.
            if (error != std::errc() || end != value.data() + value.size() || port < 0 || port > 65535)
                return usage_error(context.err, "serve: --port needs a port number from 0 to 65535");
            options.port = static_cast<unsigned short>(port);
        } else if (option == "--header-timeout" || option == "--request-timeout") {
            const auto seconds = positive_number(value);
            if (!seconds)
                return usage_error(context.err, "serve: " + option + " needs a whole number of seconds above 0");
            (option == "--header-timeout" ? options.header_timeout : options.request_timeout) =
                std::chrono::seconds(*seconds);
        }
    }
    return serve(context.folder, options, context.out, context.err);
}

struct Command {
    std::set<std::string> switches;
    std::set<std::string> options;
    // When false, run refuses any operand, naming the first one.
    bool takes_operands;
};

// Each key must also have its own branch in run: a command listed here without one reaches the
// last call there, watch_files.
const std::map<std::string, Command, std::less<>> commands = {
    {"open", {{"--bom", "--crlf"}, {}, true}},
    {"select", {{"--bom", "--crlf"}, {}, true}},
    {"poke", {{}, {}, false}},
    {"wait", {{}, {"--timeout"}, false}},
    {"selection", {{"--json"}, {}, false}},
    {"model", {{"--json"}, {}, false}},
    {"properties", {{"--json"}, {}, false}},
    {"watch", {{"--json"}, {"--interval", "--count"}, false}},
    {"status", {{}, {}, false}},
    {"serve", {{}, {"--port", "--origin", "--token-file", "--header-timeout", "--request-timeout"}, false}},
};

}  // namespace

std::filesystem::path path_from_utf8(std::string_view utf8) {
    // Going through u8string makes the bytes count as UTF-8 whatever the narrow encoding of the
    // system is, which matches the UTF-8 arguments that main builds on Windows.
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string path_to_utf8(const std::filesystem::path& path) {
    // The reverse of path_from_utf8, used for messages and output.
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

int run(const std::vector<std::string>& args, const std::string& default_folder,
        std::ostream& out, std::ostream& err) {
    std::string folder = default_folder;
    std::size_t next = 0;
    // --dir is recognised only before the command; after it, it is parsed as one of the command's
    // options and refused as unknown.
    if (next < args.size() && args[next] == "--dir") {
        if (next + 1 == args.size()) return usage_error(err, "--dir needs a folder");
        // The --dir value replaces FENWA_EXCHANGE even when it is empty, and an empty folder is
        // refused further down.
        folder = args[next + 1];
        next += 2;
    }
    if (next == args.size()) return usage_error(err, "no command given");
    const std::string& name = args[next];
    // Help is answered before the command lookup, so any arguments after it are ignored.
    if (name == "help" || name == "--help" || name == "-h") {
        out << usage_text;
        return exit_ok;
    }
    if (name == "--version") {
        out << "fenwa-peer " << FENWA_VERSION << '\n';
        return exit_ok;
    }
    const auto command = commands.find(name);
    if (command == commands.end()) return usage_error(err, "unknown command '" + name + "'");

    Arguments parsed;
    // Only the arguments after the command name are parsed against that command's table.
    const std::vector<std::string> rest(args.begin() + static_cast<std::ptrdiff_t>(next) + 1, args.end());
    if (std::string problem = parse_arguments(rest, command->second.switches, command->second.options, parsed);
        !problem.empty())
        return usage_error(err, name + ": " + problem);
    if (!command->second.takes_operands && !parsed.operands.empty())
        return usage_error(err, name + ": unexpected argument '" + parsed.operands[0] + "'");

    const Context context{path_from_utf8(folder), out, err};
    // poke needs no folder, so it runs even when none was given.
    if (name == "poke") return poke(context);

    // Never the current folder by chance: files written there would reach no viewer.
    if (folder.empty())
        return usage_error(err, "no exchange folder: give --dir DIR or set FENWA_EXCHANGE "
                                "(the folder chosen with the plug-in's options button; \".\" for this one)");
    // status runs before the existence check, so it can describe a folder that is missing.
    if (name == "status") return status(context.folder, out, err);
    std::error_code error;
    // The error_code overload does not throw; a folder that cannot be checked is treated as not
    // found.
    if (!std::filesystem::is_directory(context.folder, error))
        return fail(err, exit_no_folder, "exchange folder not found: " + folder +
                                             " (give --dir DIR or set FENWA_EXCHANGE)");
    try {
        if (name == "open") return open_model(context, parsed);
        if (name == "select") return select_objects(context, parsed);
        if (name == "wait") return wait_for_answer(context, parsed);
        if (name == "selection") return print_selection(context, parsed);
        if (name == "model") return print_model(context, parsed);
        if (name == "properties") return print_properties_file(context, parsed);
        if (name == "serve") return serve_bridge(context, parsed);
        // watch is the only command left at this point; every other table entry has returned
        // above.
        return watch_files(context, parsed);
    } catch (const fx::ExchangeError& error) {
        // Only folder_not_found maps to exit_no_folder; every other kind of ExchangeError becomes
        // exit_file_error.
        return fail(err, error.kind() == fx::ExchangeError::Kind::folder_not_found ? exit_no_folder : exit_file_error,
                    error.what());
    }
}

}  // namespace fenwa_peer
