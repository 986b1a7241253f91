#include "tools/viewer-sim/serve_session.h"

#include "tools/viewer-sim/models.h"
#include "tools/viewer-sim/plugin_window.h"
#include "tools/viewer-sim/serve_json.h"
#include "tools/viewer-sim/text.h"
#include "tools/viewer-sim/trace.h"
#include "tools/viewer-sim/viewer_events.h"
#include "tools/viewer-sim/viewer_handlers.h"
#include "tools/viewer-sim/viewer_model.h"

#include <windows.h>

namespace sim::session {

namespace {

Viewer& v() { return the_viewer(); }

// What the lines told last.
int told_load_serial = 0;
std::vector<viewer::ObjectId> told_selection;
bool told_exchange = false;
bool selection_answer_due = false;   // the user selected: the selection is told even when unchanged
bool exchange_answer_due = false;
std::vector<JsonLine> waiting;       // loads, in the order they happened

bool (*viewer_load_ifc)(sig::H, sig::T) = nullptr;

void note_load()
{
    if (v().load_serial == told_load_serial)
        return;
    told_load_serial = v().load_serial;
    if (v().model)
        waiting.push_back(JsonLine().text("event", "load").text("path", v().model->path)
                              .number("objects", static_cast<long long>(v().model->objects.size())));
}

bool load_ifc_watched(sig::H handle, sig::T path)
{
    bool accepted = viewer_load_ifc(handle, path);
    note_load();
    if (!accepted && path) {
        std::string why;
        find_model(path, why);
        waiting.push_back(JsonLine().text("event", "load-failed").text("path", std::u16string(path)).text("reason", why));
    }
    return accepted;
}

std::vector<std::u16string> selected_guids()
{
    std::vector<std::u16string> guids;
    for (viewer::ObjectId id : v().selection)
        if (auto index = v().object_index(id); index && v().model->objects[*index].has_guid)
            guids.push_back(v().model->objects[*index].guid16);
    return guids;
}

// A variable of the environment, as UTF-8; empty when it is not set.
std::string environment(const wchar_t* name)
{
    DWORD size = GetEnvironmentVariableW(name, nullptr, 0);
    if (size == 0)
        return "";
    std::wstring value(size, L'\0');
    DWORD length = GetEnvironmentVariableW(name, value.data(), size);
    if (length == 0 || length >= size)
        return "";
    value.resize(length);
    return wide_to_utf8(value);
}

// Under Wine with no display that is the prefix's graphics driver, a
// newcomer's first stumble: the commands that mend it, for the Wine and the
// prefix that run the stand-in (Wine sets WINELOADER; its server lies beside it).
std::string no_window_advice()
{
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    if (!ntdll || !GetProcAddress(ntdll, "wine_get_version"))
        return "Windows is out of window resources: close some programs, then start the stand-in again.";
    std::string loader = environment(L"WINELOADER");
    std::size_t folder = loader.rfind('/');
    std::string server = folder == std::string::npos ? "wineserver" : loader.substr(0, folder + 1) + "wineserver";
    if (loader.empty())
        loader = "wine";
    std::string prefix = environment(L"WINEPREFIX");
    if (!prefix.empty()) {   // in single quotes for the shell
        std::string quoted = "WINEPREFIX='";
        for (char c : prefix)
            quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
        prefix = quoted + "' ";
    }
    return "Under Wine without a display, the Wine prefix must use the null graphics driver, which holds once "
           "Wine's server has stopped: run `" + prefix + loader + " reg add 'HKCU\\Software\\Wine\\Drivers' /v "
           "Graphics /d null /f`, then `" + prefix + server + " -w`, then start the stand-in again.";
}

RibbonButton& toggle()
{
    // The plug-in's first button is its exchange toggle.
    if (v().buttons.empty())
        throw CommandError("the plug-in has no ribbon button");
    return v().buttons.front();
}

}  // namespace

void watch_plugin_loads()
{
    viewer_load_ifc = handlers::load_ifc;
    handlers::load_ifc = load_ifc_watched;
}

void exchange_told()
{
    told_exchange = exchange_on();
    exchange_answer_due = false;
}

bool exchange_on() { return !v().buttons.empty() && v().buttons.front().down; }

void user_select(const std::vector<std::string>& guids)
{
    if (!v().model && !guids.empty())
        throw CommandError("no model is open");
    std::vector<viewer::ObjectId> ids;
    for (const std::string& guid : guids) {
        std::optional<viewer::ObjectId> id = v().find_guid(guid);
        if (!id)
            throw CommandError("no object " + guid + " in the open model");
        ids.push_back(*id);
    }
    v().set_selection(ids);
    trace().line(guids.empty() ? "user clears the selection" : "user selects " + std::to_string(ids.size()) + " objects");
    selection_answer_due = true;
    raise_event(EventKind::selection_change);
}

void user_open(const std::u16string& path)
{
    std::string error;
    std::shared_ptr<Model> model = read_ifc_file(path, error);
    if (!model)
        throw CommandError("cannot open " + utf16_to_utf8(path) + ": " + error);
    v().open_model(model);
    trace().line("user opens " + quote16(path.c_str()));
    note_load();
    raise_event(EventKind::model_load);
}

void user_exchange(bool on)
{
    RibbonButton& button = toggle();
    exchange_answer_due = true;
    if (button.down == on)
        return;
    viewer::Callback callback = button.callback;
    if (!callback)
        throw CommandError("the exchange toggle has no callback");
    v().clicked_button = button.id;
    trace().line("user clicks the exchange toggle");
    callback();
    if (exchange_on() == on)
        return;
    // Without its window the plug-in could read nothing the application
    // writes, so it leaves the exchange off.
    if (on && !find_plugin_window())
        throw CommandError("the plug-in could not make its window (Tfrm_fenwa), so it cannot switch the exchange on. " +
                           no_window_advice());
    throw CommandError(std::string("the exchange toggle did not switch the exchange ") + (on ? "on" : "off"));
}

void send_read_now()
{
    HWND window = find_plugin_window();
    if (!window)
        throw CommandError("no Tfrm_fenwa window");
    trace().line("external SendMessage 1025 to Tfrm_fenwa");
    SendMessageW(window, WM_USER + 1, 0, 0);
}

void report()
{
    note_load();
    if (exchange_answer_due || exchange_on() != told_exchange) {
        told_exchange = exchange_on();
        print_json(JsonLine().text("event", "exchange").flag("on", told_exchange));
    }
    for (const JsonLine& line : waiting)
        print_json(line);
    waiting.clear();
    if (selection_answer_due || v().selection != told_selection) {
        told_selection = v().selection;
        print_json(JsonLine().text("event", "selection").texts("guids", selected_guids()));
    }
    selection_answer_due = exchange_answer_due = false;
    forget_ifc_files();
    // The trace is written to its file as it goes; kept lines serve only
    // scenario checks, and a long session must not pile them up.
    trace().begin_scenario();
}

}  // namespace sim::session
