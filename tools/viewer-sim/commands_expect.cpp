// Expectations: each compares one observable fact with the script and fails
// the scenario with both sides shown when they differ; and the commands that
// run the message loop until an expectation holds or the plug-in's timer has
// polled, so that no scenario has to guess how long that takes.
#include "tools/viewer-sim/call_trace.h"
#include "tools/viewer-sim/file_tools.h"
#include "tools/viewer-sim/plugin_host.h"
#include "tools/viewer-sim/plugin_window.h"
#include "tools/viewer-sim/run_timeout.h"
#include "tools/viewer-sim/script.h"
#include "tools/viewer-sim/text.h"
#include "tools/viewer-sim/trace.h"
#include "tools/viewer-sim/viewer_events.h"

#include <cstdio>

namespace sim {

namespace {

Viewer& v() { return the_viewer(); }

// Every expectation fails through this one helper, so the message always reads "WHAT: expected X,
// got Y". For example, check(false, "selection", "a b", "(none)") throws "selection: expected a b,
// got (none)"; pump until keeps that text as its final report.
void check(bool ok, const std::string& what, const std::string& expected, const std::string& actual)
{
    if (!ok)
        throw Failure(what + ": expected " + expected + ", got " + actual);
}

// Puts the separator only between non-empty pieces, so {"A", "", "B"} with ", " gives "A, B". An
// empty result, from no items or only empty ones, reads "(none)", so the failure message never
// ends in nothing.
std::string join(const std::vector<std::string>& items, const char* separator = " ")
{
    std::string out;
    for (const std::string& item : items)
        out += (out.empty() ? "" : separator) + item;
    return out.empty() ? "(none)" : out;
}

// Keeps only each token's text and drops whether it was quoted, for lists that compare words as
// written.
std::vector<std::string> texts(const std::vector<Token>& tokens)
{
    std::vector<std::string> out;
    for (const Token& t : tokens)
        out.push_back(t.text);
    return out;
}

// --- files ---------------------------------------------------------------------------

void check_file_content(const std::string& label, const std::u16string& path, Args& a)
{
    // "missing" is checked before the no-such-file failure below, because there a missing file is
    // the expected outcome.
    auto bytes = read_bytes(path);
    if (a.accept("missing")) {
        a.finish();
        // The size text is only built when a file exists; when none does the check passes, so the
        // empty string is never shown.
        check(!bytes, label, "no file", bytes ? "a file of " + std::to_string(bytes->size()) + " bytes" : "");
        return;
    }
    if (!bytes)
        throw Failure(label + ": no such file " + utf16_to_utf8(path));
    if (a.accept("exists")) {
        a.finish();
        return;
    }
    // All remaining tokens are joined with spaces and parsed as one byte list; rest() takes them
    // all, so no finish() is needed.
    if (a.accept("hex")) {
        std::string hex;
        for (const Token& t : a.rest())
            hex += t.text + " ";
        auto expected = parse_hex(hex);
        if (!expected)
            throw Failure("not a list of hex bytes: " + hex);
        check(*bytes == *expected, label + " bytes", format_hex(*expected), format_hex(*bytes));
        return;
    }
    // The file is decoded as UTF-16LE, and an odd byte count cannot be decoded that way. In that
    // case the raw bytes are shown in hex instead of a text comparison.
    if (a.accept("text")) {
        std::u16string expected = a.text16("text");
        a.finish();
        auto actual = utf16le_text(*bytes);
        if (!actual)
            throw Failure(label + ": odd length " + std::to_string(bytes->size()) + ": " + format_hex(*bytes));
        check(*actual == expected, label + " text", quote16(expected.c_str()), quote16(actual->c_str()));
        return;
    }
    // Reached when the keyword after the file is none of the four forms.
    throw Failure("expect file: missing, exists, hex or text");
}

void expect_file(Context& c, Args& a)
{
    std::string name = a.text("file");
    // The label carries the name as the script wrote it, while the check reads the path that
    // resolve_path made of it.
    check_file_content("file " + name, resolve_path(c, name), a);
}

// Reads the same file that the config commands write, at config_file_path().
void expect_config(Context&, Args& a) { check_file_content("main.cfg", config_file_path(), a); }

// --- viewer state ------------------------------------------------------------------------

void expect_selection(Context&, Args& a)
{
    // "none" leaves the expected list empty. Otherwise each word must equal v().describe() of the
    // selected id at that position, so both order and count matter.
    std::vector<std::string> expected;
    if (!a.accept("none"))
        expected = a.words();
    a.finish();
    std::vector<std::string> actual;
    for (viewer::ObjectId id : v().selection)
        actual.push_back(v().describe(id));
    check(actual == expected, "selection", join(expected), join(actual));
}

void expect_model(Context&, Args& a)
{
    std::string actual = v().model ? utf16_to_utf8(v().model->path) : "none";
    // The expected path goes through windows_path before the comparison, so the script may write
    // it in its own form. The word none stands for no open model.
    std::string expected = a.accept("none") ? "none" : utf16_to_utf8(windows_path(a.text("model path")));
    a.finish();
    check(actual == expected, "open model", expected, actual);
}

void expect_load_count(Context&, Args& a)
{
    long long expected = a.integer("count");
    a.finish();
    // Compares with the viewer's own load_ifc_calls counter, not with call_counts().
    check(v().load_ifc_calls == expected, "load_ifc calls", std::to_string(expected), std::to_string(v().load_ifc_calls));
}

// expect calls NAME [at-most] COUNT: since the scenario started.
void expect_calls(Context&, Args& a)
{
    std::string name = a.text("viewer function");
    const bool at_most = a.accept("at-most");
    long long expected = a.integer("count");
    a.finish();
    // count() is tested first because operator[] would insert a zero entry for a function that was
    // never called.
    int actual = call_counts().count(name) ? call_counts()[name] : 0;
    // With at-most, expected 2 and 3 calls fail as "calls of NAME: expected at most 2, got 3", and
    // 0 calls pass.
    check(at_most ? actual <= expected : actual == expected, "calls of " + name,
          (at_most ? "at most " : "") + std::to_string(expected), std::to_string(actual));
}

// An unquoted "#N" is a 1-based index, so "#2" means buttons[1]; an index out of range fails
// without trying captions. A quoted "#2", a bare "#" or any other text is matched against
// captions, and the first captioned button that matches wins.
RibbonButton& button_by(const Token& which)
{
    std::vector<RibbonButton>& buttons = v().buttons;
    if (!which.quoted && which.text.size() > 1 && which.text[0] == '#') {
        auto index = parse_integer(which.text.substr(1));
        if (index && *index >= 1 && static_cast<std::size_t>(*index) <= buttons.size())
            return buttons[static_cast<std::size_t>(*index - 1)];
    } else {
        for (RibbonButton& b : buttons)
            if (b.has_caption && utf16_to_utf8(b.caption) == which.text)
                return b;
    }
    throw Failure("no button " + which.text);
}

// An absent text is shown as null, so it cannot be confused with a present empty text shown as "".
std::string shown_text(bool present, const std::u16string& text) { return present ? quote16(text.c_str()) : "null"; }

// Only an unquoted null asks for the text to be absent; a quoted "null" is compared as ordinary
// text. Any other value needs the text to be present and equal.
void compare_text(const std::string& what, Args& a, bool present, const std::u16string& actual)
{
    Token expected = a.take(what.c_str());
    if (!expected.quoted && expected.text == "null") {
        check(!present, what, "null", shown_text(present, actual));
        return;
    }
    std::u16string wanted = utf8_to_utf16(expected.text);
    check(present && actual == wanted, what, quote16(wanted.c_str()), shown_text(present, actual));
}

void expect_button(Context&, Args& a)
{
    // After the button come any number of field and value pairs, checked in order. With no pairs
    // the line only checks that the button exists.
    RibbonButton& b = button_by(a.take("button caption or #N"));
    std::string label = "button " + std::to_string(b.id) + " ";
    while (!a.empty()) {
        if (a.accept("caption"))
            compare_text(label + "caption", a, b.has_caption, b.caption);
        else if (a.accept("hint"))
            compare_text(label + "hint", a, b.has_hint, b.hint);
        else if (a.accept("image"))
            compare_text(label + "image", a, b.image.has_value(), b.image.value_or(u""));
        else if (a.accept("small-image"))
            compare_text(label + "small image", a, b.small_image.has_value(), b.small_image.value_or(u""));
        else if (a.accept("down")) {
            // The script's yes or no is compared with the button's down flag.
            bool expected = a.yes_no("down");
            check(b.down == expected, label + "down", expected ? "yes" : "no", b.down ? "yes" : "no");
        } else
            throw Failure("expect button: caption, hint, image, small-image or down, got " + a.peek().text);
    }
}

void expect_buttons(Context&, Args& a)
{
    // Checks only how many buttons there are, not what is on them.
    long long expected = a.integer("count");
    a.finish();
    check(static_cast<long long>(v().buttons.size()) == expected, "buttons", std::to_string(expected),
          std::to_string(v().buttons.size()));
}

void expect_groups(Context&, Args& a)
{
    // Compares group captions in registration order, each one exactly as written.
    std::vector<std::string> expected = texts(a.rest());
    std::vector<std::string> actual;
    for (const RibbonGroup& g : v().groups)
        actual.push_back(utf16_to_utf8(g.caption));
    check(actual == expected, "ribbon groups", join(expected, ", "), join(actual, ", "));
}

// Each script word goes through event_from_name and back through event_name, so the expected list
// has the same form as the names built from the registrations. An unknown word fails before
// anything is compared.
void expect_callbacks(Context&, Args& a)
{
    std::vector<std::string> expected;
    for (const Token& t : a.rest()) {
        auto kind = event_from_name(t.text);
        if (!kind)
            throw Failure("no event " + t.text);
        expected.push_back(event_name(*kind));
    }
    std::vector<std::string> actual;
    for (const Registration& r : v().registrations)
        actual.push_back(event_name(r.kind));
    check(actual == expected, "registered callbacks", join(expected), join(actual));
}

// --- the plug-in's answers ------------------------------------------------------------------

void expect_plugin_version(Context&, Args& a)
{
    long long major = a.integer("first part");
    long long minor = a.integer("second part");
    a.finish();
    // Compares with the version that the plug-in reported, as two separate integers.
    const viewer::ApiVersion& r = the_plugin().reported_version;
    check(r.major == major && r.minor == minor, "version the plug-in reported",
          std::to_string(major) + "." + std::to_string(minor), std::to_string(r.major) + "." + std::to_string(r.minor));
}

void expect_plugin_info(Context&, Args& a)
{
    // Fields come in name and pattern pairs, in any order and as often as wanted.
    const PluginInfoTexts& info = the_plugin().info;
    while (!a.empty()) {
        std::string field = a.text("field");
        // The pointer targets the optional inside info, so a field the plug-in left unset is told
        // apart from one set to an empty text.
        const std::optional<std::u16string>* value = nullptr;
        if (field == "name") value = &info.name;
        else if (field == "producer") value = &info.producer;
        else if (field == "www") value = &info.www;
        else if (field == "email") value = &info.email;
        else if (field == "description") value = &info.description;
        else if (field == "data_dir") value = &info.data_dir;
        else throw Failure("plugin-info field: name, producer, www, email, description or data_dir");
        // An unquoted null expects the field to be unset; anything else needs a set field whose
        // UTF-8 text passes glob_match.
        Token pattern = a.take("pattern");
        std::string actual = *value ? quote16((*value)->c_str()) : "null";
        if (!pattern.quoted && pattern.text == "null")
            check(!*value, "plugin-info " + field, "null", actual);
        else
            check(*value && glob_match(pattern.text, utf16_to_utf8(**value)), "plugin-info " + field,
                  quote(pattern.text), actual);
    }
}

// --- trace ---------------------------------------------------------------------------------

std::string trace_excerpt()
{
    std::vector<std::string> lines = trace().recent();
    std::string out;
    std::size_t from = lines.size() > 12 ? lines.size() - 12 : 0;
    for (std::size_t i = from; i < lines.size(); ++i)
        out += "\n       | " + lines[i];
    return out.empty() ? " (no trace lines)" : "; last lines:" + out;
}

void expect_trace(Context&, Args& a)
{
    std::string pattern = a.text("pattern");
    a.finish();
    // Passes on the first recent line where glob_find finds the pattern.
    for (const std::string& line : trace().recent())
        if (glob_find(pattern, line))
            return;
    throw Failure("no trace line matches " + quote(pattern) + trace_excerpt());
}

void expect_no_trace(Context&, Args& a)
{
    std::string pattern = a.text("pattern");
    a.finish();
    // Fails on the first matching line and quotes that line in the message.
    for (const std::string& line : trace().recent())
        if (glob_find(pattern, line))
            throw Failure("a trace line matches " + quote(pattern) + ": " + line);
}

void expect_trace_count(Context&, Args& a)
{
    long long expected = a.integer("count");
    std::string pattern = a.text("pattern");
    a.finish();
    long long actual = 0;
    // glob_find's result is added as 0 or 1, so each line counts once however often the pattern
    // occurs in it.
    for (const std::string& line : trace().recent())
        actual += glob_find(pattern, line);
    check(actual == expected, "trace lines matching " + quote(pattern), std::to_string(expected), std::to_string(actual));
}

void expect_trace_order(Context&, Args& a)
{
    std::vector<std::string> patterns = texts(a.rest());
    std::vector<std::string> lines = trace().recent();
    std::size_t at = 0;
    for (const std::string& pattern : patterns) {
        while (at < lines.size() && !glob_find(pattern, lines[at]))
            ++at;
        if (at == lines.size())
            throw Failure("no trace line matches " + quote(pattern) + " after the lines matched before it" + trace_excerpt());
        ++at;
    }
}

// --- the polling window ----------------------------------------------------------------------

void expect_window(Context&, Args& a)
{
    std::string what = a.text("caption, position, color, count, visible or owner");
    // count is the only form that works without a window, so a count of 0 can be expected.
    if (what == "count") {
        long long expected = a.integer("count");
        a.finish();
        check(static_cast<long long>(plugin_windows().size()) == expected, "Tfrm_fenwa windows", std::to_string(expected),
              std::to_string(plugin_windows().size()));
        return;
    }
    HWND window = find_plugin_window();
    if (!window)
        throw Failure("no Tfrm_fenwa window");
    if (what == "caption") {
        std::u16string expected = a.text16("caption");
        a.finish();
        // GetWindowTextW stops at 511 characters, so a longer caption is compared cut short.
        wchar_t buffer[512] = {};
        GetWindowTextW(window, buffer, 512);
        std::u16string actual = from_wide(buffer);
        check(actual == expected, "window caption", quote16(expected.c_str()), quote16(actual.c_str()));
    } else if (what == "position") {
        long long left = a.integer("left");
        long long top = a.integer("top");
        a.finish();
        RECT r{};
        // GetWindowRect gives screen coordinates, and only the top-left corner is compared.
        GetWindowRect(window, &r);
        check(r.left == left && r.top == top, "window position", std::to_string(left) + " " + std::to_string(top),
              std::to_string(r.left) + " " + std::to_string(r.top));
    } else if (what == "color") {
        long long expected = a.integer("colour");
        a.finish();
        // A negative value means nothing has been painted yet. Colours are printed with six hex
        // digits, so 255 shows as 0x0000FF.
        long long actual = background_color(window);
        char e[16], g[16];
        std::snprintf(e, sizeof e, "0x%06llX", expected);
        std::snprintf(g, sizeof g, "0x%06llX", actual);
        check(actual == expected, "window background colour", e, actual < 0 ? "nothing painted" : g);
    } else if (what == "visible") {
        bool expected = a.yes_no("visible");
        a.finish();
        bool actual = IsWindowVisible(window) != 0;
        check(actual == expected, "window visible", expected ? "yes" : "no", actual ? "yes" : "no");
    } else if (what == "owner") {
        // The word main is optional. The window must be top-level, not WS_CHILD, and its owner
        // must be main_window().
        a.accept("main");
        a.finish();
        LONG_PTR style = GetWindowLongPtrW(window, GWL_STYLE);
        check(!(style & WS_CHILD), "window style", "a top-level window", "a child window");
        HWND owner = GetWindow(window, GW_OWNER);
        check(owner == main_window(), "window owner", "the viewer's main window", owner ? "another window" : "none");
    } else {
        throw Failure("expect window: caption, position, color, count, visible or owner");
    }
}

const std::vector<Command>& expectations()
{
    // Built once and shared: add_expect_commands registers these entries, and pump until looks
    // expectations up by name in the same table.
    static const std::vector<Command> table = {
        {"expect file", expect_file},
        {"expect config", expect_config},
        {"expect selection", expect_selection},
        {"expect model", expect_model},
        {"expect load-count", expect_load_count},
        {"expect calls", expect_calls},
        {"expect button", expect_button},
        {"expect buttons", expect_buttons},
        {"expect groups", expect_groups},
        {"expect callbacks", expect_callbacks},
        {"expect plugin-version", expect_plugin_version},
        {"expect plugin-info", expect_plugin_info},
        {"expect trace", expect_trace},
        {"expect no-trace", expect_no_trace},
        {"expect trace-count", expect_trace_count},
        {"expect trace-order", expect_trace_order},
        {"expect window", expect_window},
    };
    return table;
}

// --- waiting for the plug-in --------------------------------------------------------------------

std::string seconds_text(unsigned milliseconds)
{
    char text[32];
    // %g drops trailing zeros, so 1500 ms reads "1.5 s" and 2000 ms reads "2 s".
    std::snprintf(text, sizeof text, "%g s", milliseconds / 1000.0);
    return text;
}

// pump until expect ...: runs the loop until the expectation holds (not at
// all when it holds already); the expectation's own report when it never does.
void pump_until_expectation(Context& c, Args& a)
{
    std::vector<Token> line = a.rest();
    // The rest of the line must be an unquoted "expect", then the expectation's word, then its own
    // arguments.
    if (line.size() < 2 || line[0].quoted || line[0].text != "expect")
        throw Failure("pump until expect WHAT ...: an expectation");
    const std::string name = "expect " + line[1].text;
    const std::vector<Token> arguments(line.begin() + 2, line.end());
    const Command* expectation = nullptr;
    // A quoted second token never matches, in the same way that quoted words do not name commands.
    for (const Command& command : expectations())
        if (!line[1].quoted && name == command.name)
            expectation = &command;
    if (!expectation)
        throw Failure("pump until: no expectation " + name);
    std::string last_report;
    // Each try gets a fresh Args copy, because running an expectation uses up its arguments. A
    // Failure is caught and its text kept for the final report; other exceptions leave the loop.
    auto holds = [&] {
        try {
            Args copy(arguments);
            expectation->run(c, copy);
            return true;
        } catch (const Failure& e) {
            last_report = e.what();
            return false;
        }
    };
    // Tried once before pumping, so an expectation that already holds costs no loop run and no
    // trace line.
    if (holds())
        return;
    const unsigned patience = run_timeout_ms(c);
    const ULONGLONG start = GetTickCount64();
    if (!pump_until(holds, patience))
        throw Failure("still not so after " + seconds_text(patience) + " (RUN_TIMEOUT): " + last_report);
    // The time actually taken is traced, which shows how much of RUN_TIMEOUT a scenario needs.
    trace().line("the loop ran " + seconds_text(static_cast<unsigned>(GetTickCount64() - start)) + " until " + name +
                 " held");
}

// pump ticks N: runs the loop until Tfrm_fenwa has handled N more WM_TIMER
// messages: the plug-in's timer has come round N times. A timer that is off
// never gets there.
void pump_ticks(Context& c, Args& a)
{
    long long wanted = a.integer("number of timer ticks");
    a.finish();
    if (wanted < 1)
        throw Failure("pump ticks: at least 1");
    // Without the window no WM_TIMER can be counted, so this fails at once instead of running into
    // the timeout.
    if (!find_plugin_window())
        throw Failure("pump ticks: no Tfrm_fenwa window");
    // Ticks are counted from the total at this moment, so ticks handled earlier do not count.
    const unsigned long long start = poll_traffic().timer_ticks;
    auto ticked = [&] { return poll_traffic().timer_ticks - start; };
    const unsigned patience = run_timeout_ms(c);
    const ULONGLONG started = GetTickCount64();
    if (!pump_until([&] { return ticked() >= static_cast<unsigned long long>(wanted); }, patience))
        throw Failure("Tfrm_fenwa handled " + std::to_string(ticked()) + " of " + std::to_string(wanted) +
                      " timer ticks in " + seconds_text(patience) + " (RUN_TIMEOUT): is the timer off?");
    trace().line("the loop ran " + seconds_text(static_cast<unsigned>(GetTickCount64() - started)) +
                 " until Tfrm_fenwa had handled " + std::to_string(wanted) + " timer tick" + (wanted == 1 ? "" : "s"));
}

}  // namespace

void add_expect_commands(std::vector<Command>& t)
{
    // The expectations come first, then the two pump commands that run them repeatedly.
    t.insert(t.end(), expectations().begin(), expectations().end());
    t.insert(t.end(), {
        {"pump until", pump_until_expectation},
        {"pump ticks", pump_ticks},
    });
}

}  // namespace sim
