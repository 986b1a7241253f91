/*
 * Records each traced call as one trace line. A CallRecord built at the start of a call formats
 * the name with named arguments and counts the call. It also flags a handle other than the one
 * given to set_expected_handle, and a thread other than the one that initialised this file's
 * statics. Records nest: each pushes a note buffer on open_notes, call_note appends to the
 * innermost open one, and done pops it, so records must finish in reverse order of creation. done,
 * or the destructor if done was never called, closes the call and writes the result, notes and
 * problems.
 */
#include "tools/viewer-sim/call_trace.h"

#include "tools/viewer-sim/text.h"

#include <windows.h>

#include <cstdio>

namespace sim {

namespace {
std::vector<std::string*> open_notes;
viewer::Handle expected_handle = nullptr;
DWORD main_thread = GetCurrentThreadId();

// "(H h, const Id* ids, void (*callback)(int))" -> {"h", "ids", "callback"}
std::vector<std::string> parameter_names(const std::string& params)
{
    std::vector<std::string> names;
    // Strips the outer parentheses, then splits at commas outside nested parentheses. A
    // function-pointer parameter is named by the text after "(*", and any other by its last word
    // after a space or star.
    std::string inner = params.substr(1, params.size() - 2);
    int depth = 0;
    std::string piece;
    auto finish = [&] {
        std::size_t star = piece.find("(*");
        std::string name;
        if (star != std::string::npos) {
            for (std::size_t i = star + 2; i < piece.size() && piece[i] != ')'; ++i)
                name += piece[i];
        } else {
            std::size_t end = piece.find_last_not_of(' ');
            // For "const Id* ids", end is the final 's' and begin is the '*', so the name is
            // "ids".
            std::size_t begin = piece.find_last_of(" *", end);
            name = piece.substr(begin + 1, end - begin);
        }
        names.push_back(name);
        piece.clear();
    };
    for (char c : inner) {
        if (c == '(') ++depth;
        if (c == ')') --depth;
        if (c == ',' && depth == 0)
            finish();
        else
            piece += c;
    }
    finish();
    return names;
}
}  // namespace

std::string format_value(const char16_t* text) { return quote16(text); }
std::string format_value(const char* text) { return quote8(text); }
std::string format_value(bool value) { return value ? "true" : "false"; }
std::string format_value(const void* pointer) { return pointer ? "ptr" : "null"; }
std::string format_value(double value)
{
    char buffer[40];
    // %.17g prints enough digits for the same double to be read back.
    std::snprintf(buffer, sizeof buffer, "%.17g", value);
    return buffer;
}

void call_note(const std::string& note)
{
    if (!open_notes.empty())
        *open_notes.back() += (open_notes.back()->empty() ? "" : " ") + note;
}

std::map<std::string, int>& call_counts()
{
    static std::map<std::string, int> counts;
    return counts;
}

void set_expected_handle(viewer::Handle handle) { expected_handle = handle; }

CallRecord::CallRecord(const char* name, const char* params, viewer::Handle handle, std::vector<std::string> arguments)
    : name_(name)
{
    std::vector<std::string> names = parameter_names(params);
    call_ = name_ + "(";
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        if (i)
            call_ += ", ";
        // names[0] is the first parameter, which has no entry in arguments, so argument i is
        // labelled with parameter i+1; arguments beyond the known names stay unlabelled.
        if (i + 1 < names.size())
            call_ += names[i + 1] + "=";
        call_ += arguments[i];
    }
    call_ += ")";
    ++call_counts()[name_];
    if (handle != expected_handle) {
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, " WRONG-HANDLE(%p)", handle);
        problems_ += buffer;
    }
    if (GetCurrentThreadId() != main_thread)
        problems_ += " OTHER-THREAD";
    trace().open_call(call_);
    // The buffer is pushed after open_call, so notes made during calls nested inside this one go
    // to their own buffers.
    open_notes.push_back(new std::string);
}

CallRecord::~CallRecord()
{
    if (!done_)
        done("");
}

void CallRecord::done(const std::string& result)
{
    done_ = true;
    // Takes the innermost note, so this record must be the most recently opened one still open.
    std::string* note = open_notes.back();
    open_notes.pop_back();
    trace().close_call();
    std::string line = "call " + call_;
    if (!result.empty())
        line += " = " + result;
    if (!note->empty())
        line += " " + *note;
    line += problems_;
    delete note;
    trace().line(line);
}

}  // namespace sim
