// Commands that run external Windows programs (fenwa-peer, soak-writer, ...)
// beside the plug-in while the viewer's message loop keeps running, and the
// checks of what they printed and returned.
#include "tools/viewer-sim/plugin_window.h"
#include "tools/viewer-sim/program_runner.h"
#include "tools/viewer-sim/run_timeout.h"
#include "tools/viewer-sim/script.h"
#include "tools/viewer-sim/text.h"
#include "tools/viewer-sim/trace.h"
#include "tools/viewer-sim/viewer_events.h"

#include <cstdio>

namespace sim {

namespace {

// The programs whose output the message loop shows as it comes.
RunningProgram* foreground = nullptr;
// These raw pointers are set only while run or wait has the program object alive, and they are
// cleared on every path out, failures included.
RunningProgram* in_background = nullptr;

// everything is true once the program has ended, so output still held back is shown as well.
void show_lines(RunningProgram& program, bool everything)
{
    for (const std::string& line : program.take_lines(everything))
        trace().story_line("| " + line, "  | " + line);
}

// Registered as the pump hook in add_program_commands, so output appears while any command runs
// the loop, not only when the program ends.
void show_output_so_far()
{
    if (foreground)
        show_lines(*foreground, false);
    if (in_background)
        show_lines(*in_background, false);
}

std::string shown_argument(const std::string& text)
{
    // An argument is quoted in the trace when it is empty or holds a space, tab or double quote,
    // so the trace line shows where each argument ends.
    return text.empty() || text.find_first_of(" \t\"") != std::string::npos ? quote(text) : text;
}

// The poll-traffic snapshot taken at start lets finish_program report how much polling happened
// while the program ran.
struct Started {
    std::shared_ptr<RunningProgram> program;
    PollTraffic traffic_at_start;
    std::size_t lines_waited_for = 0;   // output lines that wait-output has looked at
};

Started start_program(Context& c, Args& a, const char* how)
{
    std::string program_text = a.text("program");
    std::u16string program = resolve_path(c, program_text);
    std::vector<std::wstring> args;
    std::string shown;
    for (const Token& t : a.rest()) {
        args.push_back(utf8_to_wide(t.text));
        shown += " " + shown_argument(t.text);
    }
    std::string error;
    std::shared_ptr<RunningProgram> p = RunningProgram::start(to_wide(program), args, to_wide(c.exchange), error);
    if (!p)
        throw Failure(error + (program_text.find('$') != std::string::npos ? " (a variable that is not defined?)" : ""));
    trace().line(std::string(how) + " " + p->name + shown);
    return {std::move(p), poll_traffic()};
}

// Runs the loop until the program ends or the time is up (then it is killed).
// Shows the rest of its output, keeps it for the checks, and fails on a
// non-zero exit code unless any is accepted.
void finish_program(Context& c, const Started& s, unsigned patience_ms, bool any_exit)
{
    RunningProgram& p = *s.program;
    // pump_until returns false when the time is up, and the program is killed before its output is
    // collected.
    bool ended = pump_until([&] { return !p.running(); }, patience_ms);
    if (!ended)
        p.kill();
    p.collect();
    // Run with 0 after collect, so that messages the program posted just before exiting are
    // handled before the summary line.
    pump_messages(0);   // what it posted just before it ended
    show_lines(p, true);
    // Stored before the exit checks below, so expect output and expect exit read the same values
    // as this summary.
    c.last_output = p.output();
    c.last_exit = p.exit_code();

    char summary[240];
    std::snprintf(summary, sizeof summary, "%s %s with %lu after %.2f s", p.name.c_str(), ended ? "exited" : "was killed",
                  *c.last_exit, p.seconds());
    std::string line = summary;
    if (find_plugin_window()) {   // how the plug-in polled meanwhile
        PollTraffic now = poll_traffic();
        // Differences from the snapshot taken at start; they are only reported while the plug-in's
        // window exists.
        std::snprintf(summary, sizeof summary, " (meanwhile Tfrm_fenwa handled %llu timer ticks and %llu messages 1025)",
                      now.timer_ticks - s.traffic_at_start.timer_ticks,
                      now.poll_messages - s.traffic_at_start.poll_messages);
        line += summary;
    }
    trace().line(line);
    if (!ended) {
        char after[32];
        std::snprintf(after, sizeof after, "%g s", patience_ms / 1000.0);
        throw Failure(p.name + " was still running after " + after + ": killed (set RUN_TIMEOUT, or wait MS)");
    }
    if (!any_exit && *c.last_exit != 0) {
        char code[64];
        // Codes above 0xFFFF are printed as 8 hex digits and smaller ones in decimal, so 65536
        // reads 0x00010000 and 3 reads 3.
        std::snprintf(code, sizeof code, *c.last_exit > 0xFFFF ? "0x%08lX" : "%lu", *c.last_exit);
        throw Failure(p.name + " exited with " + code + " (run-any / wait-any accept any exit code)");
    }
}

void run(Context& c, Args& a, bool any_exit)
{
    Started s = start_program(c, a, "run");
    // Setting foreground lets the pump hook stream the program's output while finish_program runs
    // the loop.
    foreground = s.program.get();
    try {
        finish_program(c, s, run_timeout_ms(c), any_exit);
    } catch (...) {
        foreground = nullptr;
        throw;
    }
    foreground = nullptr;
}

void run_checked(Context& c, Args& a) { run(c, a, false); }
void run_any(Context& c, Args& a) { run(c, a, true); }

// Lives from start to wait. wait-output advances the count of lines it has looked at in here.
Started background_start;

void start(Context& c, Args& a)
{
    // Only one background program at a time: the one started must be waited for before another is
    // started.
    if (c.background)
        throw Failure("start: " + c.background->name + " was started before; wait for it first");
    background_start = start_program(c, a, "start");
    c.background = background_start.program;
    in_background = c.background.get();
}

void wait(Context& c, Args& a, bool any_exit)
{
    // Without an argument, wait uses RUN_TIMEOUT; with one, the number given in milliseconds.
    unsigned patience = a.empty() ? run_timeout_ms(c) : static_cast<unsigned>(a.integer("milliseconds"));
    a.finish();
    if (!c.background)
        throw Failure("wait: no program was started");
    trace().line("wait for " + c.background->name);
    // State is moved out and cleared before finishing, so a failing wait leaves no program for
    // end_programs to report. s.program keeps the object alive meanwhile.
    Started s = std::move(background_start);
    background_start = {};
    c.background.reset();
    try {
        finish_program(c, s, patience, any_exit);
    } catch (...) {
        in_background = nullptr;
        throw;
    }
    in_background = nullptr;
}

void wait_checked(Context& c, Args& a) { wait(c, a, false); }
void wait_any(Context& c, Args& a) { wait(c, a, true); }

// wait-output PATTERN: runs the loop until the started program prints a line
// that contains PATTERN, the handshake with a program that says when it is
// ready. A line answers one wait-output only: the next one looks at later lines.
void wait_output(Context& c, Args& a)
{
    std::string pattern = a.text("pattern");
    a.finish();
    if (!c.background)
        throw Failure("wait-output: no program was started");
    RunningProgram& p = *c.background;
    // A reference into background_start, so the count survives across wait-output calls and each
    // line answers one call only.
    std::size_t& looked_at = background_start.lines_waited_for;
    auto printed = [&] {
        show_lines(p, false);
        const std::vector<std::string>& lines = p.output();
        // On a match the count moves past that line, and the next wait-output call starts at the
        // line after it.
        for (; looked_at < lines.size(); ++looked_at) {
            if (glob_find(pattern, lines[looked_at])) {
                ++looked_at;
                return true;
            }
        }
        return false;
    };
    bool ended = false;
    // If a match comes first, the short-circuit leaves ended false and the call returns. If the
    // program ends, ended is set and the ended path below runs. On timeout neither holds, and the
    // timeout failure follows.
    if (pump_until([&] { return printed() || (ended = !p.running()); }, run_timeout_ms(c)) && !ended)
        return;
    if (ended) {   // what it printed just before it ended is still in the pipe
        p.collect();
        show_lines(p, true);
        if (printed())
            return;
        throw Failure(p.name + " ended without printing a line that matches " + quote(pattern));
    }
    char within[32];
    std::snprintf(within, sizeof within, "%g s", run_timeout_ms(c) / 1000.0);
    throw Failure(p.name + " printed no line that matches " + quote(pattern) + " within " + within +
                  " (set RUN_TIMEOUT)");
}

// last_exit is set only when finish_program has collected a program, so the output checks need a
// program that ended via run or wait.
const std::vector<std::string>& last_output(const Context& c)
{
    if (!c.last_exit)
        throw Failure("no program has ended in this scenario");
    return c.last_output;
}

std::string output_excerpt(const std::vector<std::string>& lines)
{
    std::string out;
    // Like the trace excerpt, only the last 12 lines are shown.
    std::size_t from = lines.size() > 12 ? lines.size() - 12 : 0;
    for (std::size_t i = from; i < lines.size(); ++i)
        out += "\n       | " + lines[i];
    return out.empty() ? " (it printed nothing)" : "; it printed:" + out;
}

void expect_output(Context& c, Args& a)
{
    std::string pattern = a.text("pattern");
    a.finish();
    const std::vector<std::string>& lines = last_output(c);
    for (const std::string& line : lines)
        if (glob_find(pattern, line))
            return;
    throw Failure("no output line matches " + quote(pattern) + output_excerpt(lines));
}

void expect_no_output(Context& c, Args& a)
{
    std::string pattern = a.text("pattern");
    a.finish();
    for (const std::string& line : last_output(c))
        if (glob_find(pattern, line))
            throw Failure("an output line matches " + quote(pattern) + ": " + line);
}

void expect_exit(Context& c, Args& a)
{
    long long expected = a.integer("exit code");
    a.finish();
    // Called only for its check that a program has ended, before *c.last_exit is read.
    last_output(c);
    if (static_cast<long long>(*c.last_exit) != expected)
        throw Failure("exit code: expected " + std::to_string(expected) + ", got " + std::to_string(*c.last_exit));
}

// set-from-output NAME PREFIX: NAME := the rest of the last output line that starts with PREFIX.
void set_from_output(Context& c, Args& a)
{
    std::string name = a.text("variable name");
    std::string prefix = a.text("prefix");
    a.finish();
    const std::vector<std::string>& lines = last_output(c);
    // Searched from the end, so the latest line wins: with prefix "id=" and lines "id=1" then
    // "id=2", NAME becomes "2". An empty prefix takes the whole last line.
    for (auto line = lines.rbegin(); line != lines.rend(); ++line) {
        if (line->rfind(prefix, 0) == 0) {
            c.variables[name] = line->substr(prefix.size());
            return;
        }
    }
    throw Failure("no output line starts with " + quote(prefix) + output_excerpt(lines));
}

}  // namespace

void end_programs(Context& c)
{
    // A scenario that waited for its background program ends here with nothing to do.
    if (!c.background)
        return;
    std::shared_ptr<RunningProgram> left = std::move(c.background);
    bool was_running = left->running();
    if (was_running)
        left->kill();
    left->collect();
    show_lines(*left, true);
    in_background = nullptr;
    background_start = {};
    // Even a program that ended on its own fails the scenario, because its exit code was never
    // checked; its output is shown first.
    throw Failure(left->name + " was started but not waited for" + (was_running ? " (killed)" : ""));
}

void add_program_commands(std::vector<Command>& t)
{
    // The hook is installed when the commands are registered, so show_output_so_far runs whenever
    // the loop is pumped.
    set_pump_hook(show_output_so_far);
    t.insert(t.end(), {
        {"run", run_checked},
        {"run-any", run_any},
        {"start", start},
        {"wait", wait_checked},
        {"wait-any", wait_any},
        {"wait-output", wait_output},
        {"expect output", expect_output},
        {"expect no-output", expect_no_output},
        {"expect exit", expect_exit},
        {"set-from-output", set_from_output},
    });
}

}  // namespace sim
