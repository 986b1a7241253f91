/*
 * Raises the simulated viewer's events to the plug-in's registered callbacks and runs the
 * simulator's Windows message loop. Selection changes and model loads that the plug-in asks for
 * are raised at once, posted to the hidden main window and raised when the loop dispatches them,
 * or not raised, depending on the Viewer's mode settings. A pending flag or path on the Viewer
 * carries the deferred work to the window procedure. The loop also counts timer and poll messages
 * bound for Tfrm_fenwa windows, and calls an optional hook after each round.
 */
#include "tools/viewer-sim/viewer_events.h"

#include "tools/viewer-sim/call_trace.h"
#include "tools/viewer-sim/models.h"
#include "tools/viewer-sim/text.h"
#include "tools/viewer-sim/trace.h"

namespace sim {

namespace {

// Private messages in the WM_APP range; only main_window_procedure acts on them.
constexpr UINT deferred_selection_message = WM_APP + 1;
constexpr UINT deferred_model_message = WM_APP + 2;
HWND main_window_handle = nullptr;
void (*pump_hook)() = nullptr;
// Counts since the process started; reset never touches them, because they live outside the
// Viewer.
PollTraffic traffic;

void count_poll_traffic(const MSG& message)
{
    if (message.message != WM_TIMER && message.message != WM_USER + 1)
        return;
    // A class name longer than the buffer comes back truncated, so it never equals the compared
    // name.
    wchar_t name[16] = {};
    if (!message.hwnd || !GetClassNameW(message.hwnd, name, 16) || std::wstring(name) != L"Tfrm_fenwa")
        return;
    if (message.message == WM_TIMER)
        ++traffic.timer_ticks;
    else
        ++traffic.poll_messages;
}

void open_and_report(const std::u16string& path, bool report)
{
    Viewer& v = the_viewer();
    std::string error;
    // The model is looked up again here, so a deferred load can still fail when its message is
    // finally dispatched.
    std::shared_ptr<Model> model = find_model(path, error);
    if (!model) {
        trace().line("viewer cannot open " + quote16(path.c_str()) + ": " + error);
        return;
    }
    v.open_model(model);
    trace().line("viewer opened " + quote16(path.c_str()) + " (" + std::to_string(model->objects.size()) + " objects)");
    if (report)
        raise_event(EventKind::model_load);
    else
        trace().line("viewer does not report the load");
}

LRESULT CALLBACK main_window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    Viewer& v = the_viewer();
    if (message == deferred_selection_message) {
        // The flag merges every change made before dispatch into one event; when a reset has
        // already cleared it, the message does nothing.
        if (v.selection_event_pending) {
            v.selection_event_pending = false;
            trace().line("viewer raises the deferred selection change");
            raise_event(EventKind::selection_change);
        }
        return 0;
    }
    if (message == deferred_model_message) {
        if (v.pending_load) {
            // The path is copied and cleared before opening, so a load that a model_load callback
            // asks for sets a new pending path that is not lost. Two deferred loads before
            // dispatch post two messages: the first opens the second path, and the second finds
            // nothing pending.
            std::u16string path = *v.pending_load;
            v.pending_load.reset();
            trace().line("viewer carries out the deferred load");
            open_and_report(path, true);
        }
        return 0;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace

void raise_event(EventKind kind)
{
    // Registrations added during this raise are not called until the next one.
    std::vector<Registration> registered = the_viewer().registrations;   // a callback may register more
    int count = 0;
    for (const Registration& r : registered)
        count += r.kind == kind;
    trace().line(std::string("event ") + event_name(kind) + " (" + std::to_string(count) + " callback" + (count == 1 ? "" : "s") + ")");
    TraceNesting nesting;
    for (const Registration& r : registered) {
        if (r.kind != kind)
            continue;
        trace().line(std::string("host callback ") + event_name(kind));
        TraceNesting inner;
        // Each callback is cast back to the signature of its kind and is passed 0 where that
        // signature takes an argument.
        switch (kind) {
        case EventKind::draw_object_click:
            reinterpret_cast<void (*)(unsigned)>(r.callback)(0);
            break;
        case EventKind::gallery_item_context_menu:
            reinterpret_cast<void (*)(int)>(r.callback)(0);
            break;
        default:
            reinterpret_cast<void (*)()>(r.callback)();
        }
    }
}

void selection_changed_by_plugin()
{
    Viewer& v = the_viewer();
    switch (v.selection_events) {
    case EventMode::immediate:
        raise_event(EventKind::selection_change);
        break;
    case EventMode::deferred:
        // Only the first change posts a message; later ones wait on the same pending flag.
        if (!v.selection_event_pending) {
            v.selection_event_pending = true;
            PostMessageW(main_window_handle, deferred_selection_message, 0, 0);
            call_note("(selection change posted)");
        }
        break;
    case EventMode::never:
        break;
    }
}

bool load_requested_by_plugin(const std::u16string& path)
{
    Viewer& v = the_viewer();
    std::string error;
    // The check runs before any mode is applied, so an unknown path returns false at once and
    // nothing is posted.
    if (!find_model(path, error)) {
        call_note("(cannot open: " + error + ")");
        return false;
    }
    switch (v.model_events) {
    case EventMode::immediate:
        open_and_report(path, true);
        break;
    case EventMode::deferred:
        v.pending_load = path;
        PostMessageW(main_window_handle, deferred_model_message, 0, 0);
        call_note("(load posted)");
        break;
    case EventMode::never:
        // The model still opens in this mode; only the event is left out.
        open_and_report(path, false);
        break;
    }
    return true;
}

HWND main_window() { return main_window_handle; }

void create_main_window()
{
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof window_class;
    window_class.lpfnWndProc = main_window_procedure;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.lpszClassName = L"FenwaViewerSimMain";
    RegisterClassExW(&window_class);
    main_window_handle = CreateWindowExW(0, L"FenwaViewerSimMain", L"BIM Vision (simulator)", WS_OVERLAPPEDWINDOW,
                                         0, 0, 1400, 1000, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
}

bool pump_once(unsigned wait_milliseconds)
{
    MSG message;
    bool any = false;
    // When nothing is queued, waits up to the given time for any input; MWMO_INPUTAVAILABLE also
    // wakes for input that is already queued but was seen earlier.
    if (!PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE)) {
        MsgWaitForMultipleObjectsEx(0, nullptr, wait_milliseconds, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    }
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        any = true;
        count_poll_traffic(message);
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    // The hook runs after every round, even when no message came.
    if (pump_hook)
        pump_hook();
    return any;
}

void set_pump_hook(void (*hook)()) { pump_hook = hook; }

PollTraffic poll_traffic() { return traffic; }

void pump_messages(unsigned milliseconds)
{
    ULONGLONG deadline = GetTickCount64() + milliseconds;
    do {
        ULONGLONG now = GetTickCount64();
        // Example: with 0 ms the deadline is now, so one round runs with no wait.
        unsigned wait = now >= deadline ? 0 : static_cast<unsigned>(deadline - now);
        pump_once(wait);
    } while (GetTickCount64() < deadline);
    // One last round without waiting dispatches what arrived during the final wait.
    pump_once(0);
}

}  // namespace sim
