/*
 * Reads scenario files, splits each line into tokens and hands the first one or two words to a
 * command from a table filled by the plug-in, file, expect, measure and program modules.
 * run_scripts splits each file into a prelude and named scenarios. For each scenario it resets the
 * shared viewer, dialog and context state, runs the prelude and then the scenario's lines, and
 * always tears the scenario down. A failure is a Failure caught per scenario, but lines run inside
 * a plug-in call store theirs in failure_inside_call, which the scenario loop raises after the
 * call. where_now and running_context are shared with the crash filter and run_lines_inside_call.
 */
#include "tools/viewer-sim/script.h"

#include "tools/viewer-sim/call_trace.h"
#include "tools/viewer-sim/dialog_watcher.h"
#include "tools/viewer-sim/file_tools.h"
#include "tools/viewer-sim/plugin_host.h"
#include "tools/viewer-sim/text.h"
#include "tools/viewer-sim/trace.h"
#include "tools/viewer-sim/viewer_events.h"

#include <windows.h>

#include <cstdio>
#include <fstream>
#include <sstream>

namespace sim {

// --- tokens and arguments -------------------------------------------------------

namespace {

// Only ASCII letters, digits and underscore, so a bare $NAME ends at the first other byte and
// UTF-8 bytes never extend a name.
bool is_name_char(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

// Expands $NAME, ${NAME} or $$ at line[i] (which is '$'); advances i past it.
void expand_variable(const std::string& line, std::size_t& i, std::string& out,
                     const std::map<std::string, std::string>& variables)
{
    // $$ gives one literal '$' and skips both characters.
    if (i + 1 < line.size() && line[i + 1] == '$') {
        out += '$';
        i += 2;
        return;
    }
    if (i + 1 < line.size() && line[i + 1] == '{') {
        // The search starts at i, so the first '}' after '${' closes the name.
        std::size_t close = line.find('}', i);
        if (close == std::string::npos)
            throw Failure("unclosed ${");
        // The name lies between '${' and '}': for '${EXCHANGE}' at i = 0, close is 10 and
        // substr(2, 8) gives EXCHANGE.
        std::string name = line.substr(i + 2, close - i - 2);
        auto found = variables.find(name);
        // Unlike the bare form, an unknown braced name fails the line.
        if (found == variables.end())
            throw Failure("unknown variable ${" + name + "}");
        out += found->second;
        i = close + 1;
        return;
    }
    // The bare form takes the longest run of name characters: in '$TEMP\a' the name is TEMP and i
    // stops at the backslash.
    std::size_t end = i + 1;
    while (end < line.size() && is_name_char(line[end]))
        ++end;
    std::string name = line.substr(i + 1, end - i - 1);
    auto found = variables.find(name);
    if (found == variables.end()) {   // IFC GUIDs contain '$': anything unknown stays as written
        // Only the '$' is copied here; the name characters after it are then copied by the
        // caller's loop as ordinary text.
        out += '$';
        ++i;
        return;
    }
    out += found->second;
    i = end;
}

}  // namespace

// Scans left to right, one token per blank-separated word or quoted run. Single quotes give raw
// text without escapes or variables, double quotes resolve backslash escapes and expand variables,
// and unquoted words only expand variables. A quoted token keeps quoted set even when empty, so ''
// gives an empty argument that Args::accept never takes as a keyword.
std::vector<Token> tokenize(const std::string& line, const std::map<std::string, std::string>& variables)
{
    std::vector<Token> tokens;
    std::size_t i = 0;
    while (i < line.size()) {
        char c = line[i];
        // Blanks only separate tokens; a CR left by a CR LF line is skipped like a blank.
        if (c == ' ' || c == '\t' || c == '\r') {
            ++i;
            continue;
        }
        // A # standing alone, outside quotes, starts a comment to the end of
        // the line; #1 (a button) and a # inside quotes are text.
        if (c == '#' && (i + 1 == line.size() || line[i + 1] == ' ' || line[i + 1] == '\t' || line[i + 1] == '\r'))
            break;
        Token token;
        if (c == '\'') {
            token.quoted = true;
            // The first following single quote closes the token, so a token in single quotes
            // cannot contain one.
            std::size_t close = line.find('\'', i + 1);
            if (close == std::string::npos)
                throw Failure("unclosed '");
            token.text = line.substr(i + 1, close - i - 1);
            i = close + 1;
        } else if (c == '"') {
            token.quoted = true;
            ++i;
            // closed tells a closing quote apart from running off the end of the line.
            bool closed = false;
            while (i < line.size()) {
                char d = line[i];
                if (d == '"') {
                    closed = true;
                    ++i;
                    break;
                }
                if (d == '$') {
                    expand_variable(line, i, token.text, variables);
                    continue;
                }
                if (d != '\\') {
                    token.text += d;
                    ++i;
                    continue;
                }
                if (i + 1 >= line.size())
                    throw Failure("a backslash ends the line");
                // The backslash and the escape letter are both consumed before the switch, so each
                // case starts with i just after the letter.
                char e = line[i + 1];
                i += 2;
                switch (e) {
                case 'n': token.text += '\n'; break;
                case 'r': token.text += '\r'; break;
                case 't': token.text += '\t'; break;
                case '0': token.text += '\0'; break;
                case '\\': token.text += '\\'; break;
                case '"': token.text += '"'; break;
                case '$': token.text += '$'; break;
                case 'x': {
                    // Exactly two hex digits make one byte value, which is appended as a code
                    // point with that value rather than as a raw byte.
                    auto byte = parse_hex(line.substr(i, 2));
                    if (i + 2 > line.size() || !byte || byte->size() != 1)
                        throw Failure("\\x needs two hex digits");
                    fenwa_utf8::append_code_point(token.text, (*byte)[0]);
                    i += 2;
                    break;
                }
                case 'u': {
                    std::size_t close = line.find('}', i);
                    if (i >= line.size() || line[i] != '{' || close == std::string::npos)
                        throw Failure("\\u needs {HEX}");
                    char32_t cp = static_cast<char32_t>(std::stoul(line.substr(i + 1, close - i - 1), nullptr, 16));
                    // Tokens are UTF-8, which has no room for a lone surrogate.
                    if (!fenwa_utf8::is_scalar_value(cp))
                        throw Failure("\\u{" + line.substr(i + 1, close - i - 1) +
                                      "} is no character (write a lone surrogate with write-hex)");
                    fenwa_utf8::append_code_point(token.text, cp);
                    i = close + 1;
                    break;
                }
                default:
                    throw Failure(std::string("unknown escape \\") + e + " (use '...' for raw text)");
                }
            }
            // An opening double quote with no closing one fails the line, even when every escape
            // before the end was valid.
            if (!closed)
                throw Failure("unclosed \"");
        } else {
            // An unquoted word runs to the next blank; quote characters and a '#' inside it are
            // kept as text.
            while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') {
                if (line[i] == '$')
                    expand_variable(line, i, token.text, variables);
                else
                    token.text += line[i++];
            }
        }
        tokens.push_back(std::move(token));
    }
    return tokens;
}

// Looks at the next token without consuming it; like take, it fails when none is left.
const Token& Args::peek() const
{
    if (empty())
        throw Failure("missing argument");
    return tokens_[pos_];
}

// Returns a copy and advances; what names the missing argument, so take("path") on an empty list
// fails with "missing path".
Token Args::take(const char* what)
{
    if (empty())
        throw Failure(std::string("missing ") + what);
    return tokens_[pos_++];
}

std::u16string Args::text16(const char* what) { return utf8_to_utf16(text(what)); }

// A quoted token never matches, so a keyword written in quotes is taken as data.
bool Args::accept(const char* keyword)
{
    if (!empty() && !tokens_[pos_].quoted && tokens_[pos_].text == keyword) {
        ++pos_;
        return true;
    }
    return false;
}

// The failure names the argument and repeats the text that parse_integer rejected.
long long Args::integer(const char* what)
{
    std::string t = text(what);
    auto value = parse_integer(t);
    if (!value)
        throw Failure(std::string(what) + ": not an integer: " + t);
    return *value;
}

double Args::number(const char* what)
{
    std::string t = text(what);
    auto value = parse_number(t);
    if (!value)
        throw Failure(std::string(what) + ": not a number: " + t);
    return *value;
}

// Only these six exact lower-case words are accepted; "Yes" fails.
bool Args::yes_no(const char* what)
{
    std::string t = text(what);
    if (t == "yes" || t == "on" || t == "true")
        return true;
    if (t == "no" || t == "off" || t == "false")
        return false;
    throw Failure(std::string(what) + ": expected yes or no, got " + t);
}

// Consumes everything, so a following finish succeeds.
std::vector<Token> Args::rest()
{
    std::vector<Token> out(tokens_.begin() + static_cast<std::ptrdiff_t>(pos_), tokens_.end());
    pos_ = tokens_.size();
    return out;
}

// Quoted tokens stay whole; unquoted ones are split at blanks and tabs, so an unquoted token that
// a variable filled with "a.ifc b.ifc" gives two words, and one holding only blanks gives none.
std::vector<std::string> Args::words()
{
    std::vector<std::string> out;
    for (const Token& t : rest()) {
        if (t.quoted) {
            out.push_back(t.text);
            continue;
        }
        std::size_t at = 0;
        // At the last word find_first_of gives npos, so substr takes the rest and at becomes npos,
        // which ends the loop.
        while ((at = t.text.find_first_not_of(" \t", at)) != std::string::npos) {
            std::size_t end = t.text.find_first_of(" \t", at);
            out.push_back(t.text.substr(at, end - at));
            at = end;
        }
    }
    return out;
}

// Called after a command took what it needs, so a stray extra word fails the line instead of being
// ignored.
void Args::finish() const
{
    if (!empty())
        throw Failure("unexpected argument: " + tokens_[pos_].text);
}

// --- paths --------------------------------------------------------------------

std::u16string windows_path(const std::string& text)
{
    std::u16string path = utf8_to_utf16(text);
    if (!path.empty() && path[0] == u'/') {   // a Linux path, seen through Wine's drive Z:
        for (char16_t& c : path)
            if (c == u'/')
                c = u'\\';
        return u"Z:" + path;
    }
    return path;
}

std::u16string resolve_path(const Context& context, const std::string& text)
{
    std::u16string path = windows_path(text);
    // A second character ':' or a leading backslash counts as absolute; anything else, such as
    // out\m.ifc, becomes $EXCHANGE\out\m.ifc.
    bool absolute = (path.size() >= 2 && path[1] == u':') || (!path.empty() && path[0] == u'\\');
    return absolute ? path : context.exchange + u"\\" + path;
}

// --- running ------------------------------------------------------------------

namespace {

// A script line with its file and 1-based number; text has its leading blanks and trailing CR
// removed.
struct Line {
    std::string file;
    int number;
    std::string text;
};

// header is the scenario line itself, kept for the position printed beside the scenario's name.
struct Scenario {
    std::string name;
    Line header;
    std::vector<Line> lines;
};

// prelude holds the lines before the first scenario; run_scripts runs them again at the start of
// every scenario.
struct Script {
    std::vector<Line> prelude;
    std::vector<Scenario> scenarios;
};

Script read_script(const std::string& file)
{
    // Binary mode keeps a CR at the end of each line, which the loop removes itself.
    std::ifstream in(file, std::ios::binary);
    if (!in)
        throw Failure("cannot read " + file);
    Script script;
    std::string text;
    int number = 0;
    while (std::getline(in, text)) {
        ++number;
        if (!text.empty() && text.back() == '\r')
            text.pop_back();
        std::size_t first = text.find_first_not_of(" \t");
        // Blank lines and lines whose first non-blank is '#' are dropped, but number still counts
        // them, so reported positions match the file.
        if (first == std::string::npos || text[first] == '#')
            continue;
        Line line{file, number, text.substr(first)};
        // A bare "scenario" or "scenario NAME" opens a new scenario; the name is everything after
        // the 9 characters of "scenario ", blanks included.
        if (line.text.rfind("scenario ", 0) == 0 || line.text == "scenario") {
            std::string name = line.text.size() > 9 ? line.text.substr(9) : "";
            script.scenarios.push_back({name, line, {}});
        } else if (script.scenarios.empty()) {
            script.prelude.push_back(line);
        } else {
            script.scenarios.back().lines.push_back(line);
        }
    }
    return script;
}

const std::vector<Command>& command_table()
{
    // Built once, on first use, as a function-local static; order matters, since run_line takes
    // the first entry whose name matches.
    static std::vector<Command> table = [] {
        std::vector<Command> t;
        add_plugin_commands(t);
        add_file_commands(t);
        add_expect_commands(t);
        add_measure_commands(t);
        add_program_commands(t);
        return t;
    }();
    return table;
}

std::string where_now;   // file:line of the running command, for crash reports

// The scenario running now, for lines run inside a viewer call, and what
// failed there: a failure must not unwind through the plug-in's frames.
Context* running_context = nullptr;
// Only the first failure inside a call is kept; run_scripts raises it once the line that made the
// call has returned.
std::optional<std::string> failure_inside_call;

// Variables are expanded when a line runs, not when the file is read, so each line sees values set
// by the lines before it.
void run_line(Context& context, const Line& line)
{
    where_now = line.file + ":" + std::to_string(line.number);
    std::vector<Token> tokens = tokenize(line.text, context.variables);
    if (tokens.empty())
        return;
    std::string first = tokens[0].text;
    // Two-word names are tried across the whole table first, so a two-word command wins over a
    // one-word command with the same first word; the second word must be unquoted.
    std::string two = tokens.size() > 1 && !tokens[1].quoted ? first + " " + tokens[1].text : "";
    for (const Command& command : command_table()) {
        if (!two.empty() && two == command.name) {
            // The command's arguments start after the two words of its name.
            Args args(std::vector<Token>(tokens.begin() + 2, tokens.end()));
            command.run(context, args);
            return;
        }
    }
    for (const Command& command : command_table()) {
        if (first == command.name) {
            Args args(std::vector<Token>(tokens.begin() + 1, tokens.end()));
            command.run(context, args);
            return;
        }
    }
    throw Failure("unknown command: " + first);
}

// Lines for what the dialog watcher did; an unexpected dialog fails the scenario.
void collect_dialog_reports()
{
    // Every report is traced before the check, so all of them appear even when one starts with
    // UNEXPECTED.
    bool unexpected = false;
    for (const std::string& report : take_dialog_reports()) {
        trace().line("dialog " + report);
        unexpected |= report.rfind("UNEXPECTED", 0) == 0;
    }
    if (unexpected)
        throw Failure("a folder dialog was not answered as the script said (see the dialog lines)");
}

// The folder of viewer-sim.exe ($BIN): the win64 build tree's programs are there.
std::u16string program_folder()
{
    // With a null module, GetModuleFileNameW gives this executable's path; cutting at the last
    // backslash leaves its folder.
    wchar_t buffer[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, buffer, MAX_PATH);
    std::u16string path = from_wide(buffer);
    return path.substr(0, path.find_last_of(u'\\'));
}

std::u16string temp_root(Options& options)
{
    // Chosen once per run and kept in options, so every scenario's folder shares one root, named
    // after the process id so that runs at the same time stay apart.
    if (options.temp_root.empty()) {
        wchar_t buffer[MAX_PATH];
        GetTempPathW(MAX_PATH, buffer);
        options.temp_root = from_wide(buffer) + u"fenwa-sim-" + utf8_to_utf16(std::to_string(GetCurrentProcessId()));
    }
    return options.temp_root;
}

// Clears whatever a previous scenario left: viewer state, call counts, dialog answers and reports,
// the context's fields, and the variable map, which is rebuilt from the options. Each scenario
// gets a fresh numbered folder, so index 3 gives ROOT\3 with ROOT\3\exchange inside.
void prepare_scenario(Context& context, Options& options, int index)
{
    the_viewer().reset();
    call_counts().clear();
    clear_dialog_answers();
    take_dialog_reports();
    context.defining.reset();
    context.pending_halves.clear();
    context.background.reset();
    context.last_output.clear();
    context.last_exit.reset();
    context.temp = temp_root(options) + u"\\" + utf8_to_utf16(std::to_string(index));
    remove_tree(context.temp);
    context.exchange = context.temp + u"\\exchange";
    make_folders(context.exchange);
    remove_file(config_file_path());   // every scenario starts without a saved exchange folder
    context.variables.clear();
    context.variables["EXCHANGE"] = utf16_to_utf8(context.exchange);
    context.variables["TEMP"] = utf16_to_utf8(context.temp);
    context.variables["PLUGIN"] = utf16_to_utf8(options.plugin);
    context.variables["SAMPLES"] = utf16_to_utf8(options.samples);
    context.variables["MODELS"] = utf16_to_utf8(options.models);
    context.variables["CONFIG"] = utf16_to_utf8(config_file_path());
    std::u16string bin = program_folder();
    context.variables["BIN"] = utf16_to_utf8(bin);
    // PEER is set only when that program is present, so without it ${PEER} fails the line and a
    // bare $PEER stays as written.
    if (file_exists(bin + u"\\fenwa-peer.exe"))
        context.variables["PEER"] = utf16_to_utf8(bin + u"\\fenwa-peer.exe");
}

// A failure from end_programs is held until the plug-in is unloaded and messages are pumped, so
// the teardown completes before it is rethrown.
void finish_scenario(Context& context)
{
    std::optional<Failure> left_running;
    try {
        end_programs(context);   // before the plug-in goes: the program may still talk to it
    } catch (const Failure& e) {
        left_running = e;
    }
    // A scenario may never have loaded the plug-in.
    if (the_plugin().library_loaded())
        the_plugin().unload(false);
    pump_messages(0);   // deferred events of this scenario find no callbacks any more
    clear_dialog_answers();
    if (left_running)
        throw *left_running;
}

// Runs for an unhandled exception: held trace lines are flushed first, then the code, address and
// script position are printed, and the process ends with code 3 without unwinding.
LONG WINAPI report_crash(EXCEPTION_POINTERS* info)
{
    trace().flush_held();
    std::fprintf(stdout, "CRASH: exception 0x%08lX at %p while running %s\n",
                 info->ExceptionRecord->ExceptionCode, info->ExceptionRecord->ExceptionAddress, where_now.c_str());
    std::fflush(stdout);
    ExitProcess(3);
}

}  // namespace

int run_scripts(const std::vector<std::string>& files, Options& options)
{
    // Installed before any line runs, so a crash in any scenario is reported with its position.
    SetUnhandledExceptionFilter(report_crash);
    // Scenarios delete and write the plug-in's main.cfg; the one found now is put back at the end.
    std::optional<std::vector<std::uint8_t>> saved_config = read_bytes(config_file_path());
    int passed = 0, failed = 0, index = 0;
    Context context;
    context.options = &options;
    // Published for run_lines_inside_call, which is reached from the plug-in's calls and has no
    // Context of its own.
    running_context = &context;
    for (const std::string& file : files) {
        Script script;
        try {
            // An unreadable file counts as one failure, and the other files still run.
            script = read_script(file);
        } catch (const Failure& e) {
            trace().print(std::string("FAIL ") + e.what());
            ++failed;
            continue;
        }
        for (const Scenario& scenario : script.scenarios) {
            // A scenario left out by the only filter takes no index, so folder numbers count only
            // scenarios that run.
            if (!options.only.empty() && !glob_match(options.only, scenario.name))
                continue;
            ++index;
            trace().begin_scenario();
            if (!options.story)
                trace().print("== " + scenario.name + " (" + file + ":" + std::to_string(scenario.header.number) + ")");
            std::string failure;
            std::string where;
            try {
                prepare_scenario(context, options, index);
                // current names the line being run for the failure message; it is null for a
                // failure after the lines, such as unused dialog answers.
                const Line* current = nullptr;
                try {
                    for (const Line& line : script.prelude) {
                        current = &line;
                        run_line(context, line);
                        collect_dialog_reports();
                    }
                    for (const Line& line : scenario.lines) {
                        current = &line;
                        run_line(context, line);
                        collect_dialog_reports();
                        if (failure_inside_call) {
                            // Moved out and reset before throwing, so the next scenario starts
                            // without it.
                            std::string what = std::move(*failure_inside_call);
                            failure_inside_call.reset();
                            throw Failure(what);
                        }
                    }
                    current = nullptr;
                    // Answers queued for folder dialogs that never opened mean the scenario did
                    // not go as the script said.
                    if (int left = dialog_answers_waiting())
                        throw Failure(std::to_string(left) + " dialog answer(s) were not used: no folder dialog opened");
                } catch (const Failure&) {
                    // where is set only here, so a failure in prepare_scenario reports no script
                    // position.
                    if (current)
                        where = current->file + ":" + std::to_string(current->number) + ": " + current->text;
                    throw;
                }
            } catch (const Failure& e) {
                failure = e.what();
            } catch (const std::exception& e) {
                failure = std::string("error: ") + e.what();
            }
            // Teardown runs after success and failure alike; its own failure is reported only when
            // the scenario had not failed already.
            try {
                finish_scenario(context);
                collect_dialog_reports();
            } catch (const Failure& e) {
                if (failure.empty())
                    failure = e.what();
            }
            trace().end_scenario(!failure.empty());
            if (failure.empty()) {
                ++passed;
                trace().print("PASS " + scenario.name);
            } else {
                ++failed;
                trace().print("FAIL " + scenario.name + (where.empty() ? "" : " at " + where) + "\n     " + failure);
            }
        }
    }
    // The temp root is set only once a scenario ran; keep_temp leaves it in place.
    if (!options.keep_temp && !options.temp_root.empty())
        remove_tree(options.temp_root);
    // The main.cfg found at the start is written back, or removed when there was none, since
    // scenarios write their own.
    if (saved_config)
        write_bytes(config_file_path(), *saved_config);
    else
        remove_file(config_file_path());
    running_context = nullptr;
    trace().print(std::to_string(passed) + " passed, " + std::to_string(failed) + " failed");
    // Unreadable files are counted among the failures.
    return failed;
}

// Runs lines on the scenario's context while the plug-in is inside a viewer call. A failure must
// not unwind through the plug-in, so it is caught, traced and stored for the scenario loop, and
// the remaining lines are skipped.
void run_lines_inside_call(const std::vector<std::string>& lines)
{
    // Outside run_scripts there is no scenario, and the lines are ignored.
    if (!running_context)
        return;
    const std::string outer = where_now;
    for (const std::string& text : lines) {
        try {
            // Each line takes the outer position with number 0; where_now is put back afterwards
            // so a later crash report names the outer line.
            run_line(*running_context, Line{outer, 0, text});
        } catch (const std::exception& e) {
            trace().line(std::string("FAIL inside the call: ") + e.what());
            if (!failure_inside_call)
                failure_inside_call = std::string("inside the call, '") + text + "': " + e.what();
            break;
        }
    }
    where_now = outer;
}

}  // namespace sim
