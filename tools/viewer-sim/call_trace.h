// Traces one call of the plug-in into a viewer function: the name, the
// arguments after the viewer handle (texts quoted), the result, and a note
// that the handler may add (for example the GUIDs behind an id array).
#pragma once

#include "host/viewer_records.h"
#include "tools/viewer-sim/trace.h"

#include <cstdint>
#include <map>
#include <string>
#include <type_traits>
#include <vector>

namespace sim {

std::string format_value(const char16_t* text);
std::string format_value(const char* text);
std::string format_value(bool value);
std::string format_value(double value);
std::string format_value(const void* pointer);
template <class T>
    requires std::is_integral_v<T>
std::string format_value(T value)
{
    return std::to_string(value);
}
template <class T>
    requires std::is_pointer_v<T> && std::is_function_v<std::remove_pointer_t<T>>
std::string format_value(T function)
{
    return function ? "fn" : "null";
}

class CallRecord {
public:
    CallRecord(const char* name, const char* params, viewer::Handle handle, std::vector<std::string> arguments);
    ~CallRecord();
    void done(const std::string& result);
    CallRecord(const CallRecord&) = delete;
    CallRecord& operator=(const CallRecord&) = delete;

private:
    std::string name_;
    std::string call_;   // NAME(arguments)
    std::string problems_;
    bool done_ = false;
};

// Appends a note to the line of the call that is running.
void call_note(const std::string& note);
// How often each viewer function was called since the scenario started.
std::map<std::string, int>& call_counts();
// The handle that on_plugin_load handed out; calls with another one are flagged.
void set_expected_handle(viewer::Handle handle);

// Runs what the script put inside the calls of this viewer function
// (`viewer inside`), as the viewer's message loop inside the call.
void run_inside_call_of(const char* function);

template <class R, class Handler, class Absent, class... Rest>
R dispatch(const char* name, const char* params, Handler handler, Absent absent, viewer::Handle h, Rest... rest)
{
    CallRecord record(name, params, h, std::vector<std::string>{format_value(rest)...});
    run_inside_call_of(name);
    if constexpr (std::is_void_v<R>) {
        if (handler)
            handler(h, rest...);
        record.done("");
    } else {
        R value = handler ? handler(h, rest...) : absent();
        record.done(format_value(value));
        return value;
    }
}

}  // namespace sim
