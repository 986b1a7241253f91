// Commands that drive the plug-in and the viewer: loading, settings, models,
// user actions, the message loop, the folder dialog and the polling window.
#include "tools/viewer-sim/dialog_watcher.h"
#include "tools/viewer-sim/models.h"
#include "tools/viewer-sim/plugin_host.h"
#include "tools/viewer-sim/plugin_window.h"
#include "tools/viewer-sim/script.h"
#include "tools/viewer-sim/text.h"
#include "tools/viewer-sim/trace.h"
#include "tools/viewer-sim/viewer_events.h"

#include <set>

namespace sim {

namespace {

// Shorthand for the_viewer(): every command in this file reads and changes that one Viewer through
// v().
Viewer& v() { return the_viewer(); }

// --- script structure --------------------------------------------------------------

void set_variable(Context& c, Args& a)
{
    std::string name = a.text("variable name");
    std::string value = a.text("value");
    a.finish();
    // A second `set` of the same name replaces the earlier value.
    c.variables[name] = value;
}

void echo(Context&, Args& a)
{
    std::string text;
    // Joins the remaining tokens with one space between them, with none before the first. For
    // example, tokens `a` and `b` give "a b".
    for (const Token& t : a.rest())
        text += (text.empty() ? "" : " ") + t.text;
    trace().story_line("echo " + text, text);
}

// The ribbon as a user sees it, one line a button, printed whatever the
// output mode: the caption, then the hint (the tooltip).
void show_ribbon(Context&, Args& a)
{
    a.finish();
    // Counts from 1, so the number printed for a button is the same #N that `user click` takes.
    int number = 0;
    for (const RibbonButton& b : v().buttons) {
        auto shown = [](bool present, const std::u16string& text) {
            // An absent caption or hint prints as null, not as an empty quoted text, so a missing
            // text and an empty one look different.
            return present ? "\"" + utf16_to_utf8(text) + "\"" : std::string("null");
        };
        trace().print("ribbon #" + std::to_string(++number) + " caption " + shown(b.has_caption, b.caption) +
                      " hint " + shown(b.has_hint, b.hint));
    }
}

void trace_mark(Context&, Args& a)
{
    a.finish();
    trace().mark();
}

// A step of a million calls would keep a million trace lines: muted, the
// calls still happen and are counted, only their lines are left out.
void trace_mute(Context&, Args& a)
{
    a.finish();
    // The line is written before muting so that it still appears.
    trace().line("trace muted");
    trace().muted = true;
}

void trace_unmute(Context&, Args& a)
{
    a.finish();
    // Unmuting comes before the line so that this line appears too.
    trace().muted = false;
    trace().line("trace unmuted");
}

// --- the plug-in ---------------------------------------------------------------------

void plugin_load(Context& c, Args& a)
{
    // With no argument, the DLL path comes from the options. Otherwise the given text goes through
    // resolve_path. A load that fails throws with the loader's problem text.
    std::u16string path = a.empty() ? c.options->plugin : resolve_path(c, a.text("DLL path"));
    a.finish();
    std::string problem;
    if (!the_plugin().load(path, problem))
        throw Failure("plugin load: " + problem);
}

void plugin_unload(Context&, Args& a)
{
    // The optional word `keep-library` is passed to unload as a flag.
    bool keep = a.accept("keep-library");
    a.finish();
    // Checks that the library is loaded, not that the plug-in is, so an unload is refused only
    // when no library is present.
    if (!the_plugin().library_loaded())
        throw Failure("plugin unload: nothing is loaded");
    the_plugin().unload(keep);
}

// The library freed while the plug-in is still loaded: no on_plugin_unload.
void plugin_free(Context&, Args& a)
{
    a.finish();
    if (!the_plugin().library_loaded())
        throw Failure("plugin free: nothing is loaded");
    the_plugin().free_without_unload();
}

void plugin_colors_changed(Context&, Args& a)
{
    a.finish();
    // Needs the plug-in itself loaded, which is a stricter check than the library checks above.
    if (!the_plugin().plugin_loaded())
        throw Failure("the plug-in is not loaded");
    the_plugin().colors_changed();
}

// --- viewer settings -------------------------------------------------------------------

EventMode parse_mode(Args& a, bool never_allowed)
{
    // Reads the mode word and closes the argument list. `never` is accepted only when
    // never_allowed is true; both callers here pass true.
    std::string mode = a.text("mode");
    a.finish();
    if (mode == "immediate")
        return EventMode::immediate;
    if (mode == "deferred")
        return EventMode::deferred;
    if (mode == "never" && never_allowed)
        return EventMode::never;
    throw Failure("mode: immediate, deferred or never, got " + mode);
}

void viewer_version(Context&, Args& a)
{
    // Both parts are read as integers and narrowed to 32 bits.
    v().version.major = static_cast<std::int32_t>(a.integer("first part"));
    v().version.minor = static_cast<std::int32_t>(a.integer("second part"));
    a.finish();
}

void viewer_language(Context&, Args& a)
{
    // The word `null` empties the optional, so the viewer has no language at all. This differs
    // from a language code that is an empty text.
    if (a.accept("null"))
        v().language.reset();
    else
        v().language = a.text16("language code");
    a.finish();
}

void viewer_missing_text(Context&, Args& a)
{
    std::string how = a.text("null, empty or key");
    a.finish();
    if (how == "null") v().missing_text = MissingText::null;
    else if (how == "empty") v().missing_text = MissingText::empty;
    else if (how == "key") v().missing_text = MissingText::key;
    else throw Failure("missing-text: null, empty or key");
}

void viewer_gui_color(Context&, Args& a)
{
    int index = static_cast<int>(a.integer("colour index"));
    v().gui_colors[index] = static_cast<viewer::Color>(a.integer("colour"));
    a.finish();
}

void viewer_view_rect(Context&, Args& a)
{
    viewer::ViewRect& r = v().view_rect;
    // The four values are read in the order left, top, right, bottom.
    r.left = static_cast<std::int32_t>(a.integer("left"));
    r.top = static_cast<std::int32_t>(a.integer("top"));
    r.right = static_cast<std::int32_t>(a.integer("right"));
    r.bottom = static_cast<std::int32_t>(a.integer("bottom"));
    a.finish();
}

void viewer_touch(Context&, Args& a)
{
    v().touch_mode = a.yes_no("touch mode");
    a.finish();
}

void viewer_model_events(Context&, Args& a) { v().model_events = parse_mode(a, true); }

// viewer inside FUNCTION [times N] LINE...: N calls from now on (1 when not
// given) each run the lines once, inside the call.
void viewer_inside(Context&, Args& a)
{
    // Each VIEWER_FUNCTION entry of the included list adds its name as a string, so the set holds
    // every viewer function name. Being static, it is built once, on the first call.
    static const std::set<std::string> functions = {
#define VIEWER_FUNCTION(result, name, absent, params, args) #name,
#include "host/viewer_function_list.h"
#undef VIEWER_FUNCTION
    };
    std::string function = a.text("a viewer function");
    if (!functions.contains(function))
        throw Failure("viewer inside: no viewer function " + function);
    Viewer::InsideCall inside;
    if (a.accept("times")) {
        inside.times = a.integer("times");
        if (inside.times < 1)
            throw Failure("viewer inside: times at least 1");
    }
    // Every remaining token becomes one script line. Because rest() takes them all, no finish()
    // call is needed.
    for (const Token& t : a.rest())
        inside.lines.push_back(t.text);
    if (inside.lines.empty())
        throw Failure("viewer inside: no script line");
    // A later `viewer inside` for the same function replaces the earlier entry, including its
    // count.
    v().inside_calls[function] = inside;
}
void viewer_selection_events(Context&, Args& a) { v().selection_events = parse_mode(a, true); }

// --- script-defined models -------------------------------------------------------------

void define_model(Context& c, Args& a)
{
    // Models are keyed by their Windows-form path. Defining the same path again replaces the map
    // entry with a fresh, empty model.
    std::u16string path = windows_path(a.text("model path"));
    a.finish();
    auto model = std::make_shared<Model>();
    model->path = path;
    v().defined_models[path] = model;
    // Later object, pset and prop lines add to this model until the next `model` line.
    c.defining = model;
}

Model& defining(Context& c)
{
    if (!c.defining)
        throw Failure("no `model PATH` line before this one");
    return *c.defining;
}

void define_object(Context& c, Args& a)
{
    Model& model = defining(c);
    ObjectData object;
    Token guid = a.take("GUID or -");
    // An unquoted `-` means the object has no GUID. A quoted "-" is kept as a GUID text.
    object.has_guid = guid.quoted || guid.text != "-";
    if (object.has_guid) {
        object.guid = guid.text;
        object.guid16 = utf8_to_utf16(guid.text);
    }
    // `name` and `entity` may come in any order. If one is repeated, the last value wins.
    while (!a.empty()) {
        if (a.accept("name"))
            object.name = a.text("object name");
        else if (a.accept("entity"))
            object.entity = a.text("entity");
        else
            throw Failure("object: expected name or entity, got " + a.peek().text);
    }
    model.objects.push_back(std::move(object));
}

void define_pset(Context& c, Args& a)
{
    Model& model = defining(c);
    if (model.objects.empty())
        throw Failure("pset: no object yet");
    PropertySetData set;
    set.name = a.text16("property set name");
    a.finish();
    model.property_sets.push_back(std::move(set));
    // Sets live in one model-wide list and objects keep indexes into it. size() - 1 is the index
    // of the set just pushed, for example 0 for the first set.
    model.objects.back().property_sets.push_back(model.property_sets.size() - 1);
}

void define_prop(Context& c, Args& a)
{
    Model& model = defining(c);
    if (model.objects.empty() || model.objects.back().property_sets.empty())
        throw Failure("prop: no pset yet");
    PropertyData p;
    Token name = a.take("property name");
    // An unquoted `null` means no name. The text is converted anyway.
    p.has_name = name.quoted || name.text != "null";
    p.name = utf8_to_utf16(name.text);
    std::string type = a.text("type");
    // The four type words map to codes 0 to 3. Any other non-negative integer is taken as a raw
    // code, so "7" gives 7. Negative numbers and other words throw.
    if (type == "text") p.type = 0;
    else if (type == "real") p.type = 1;
    else if (type == "integer") p.type = 2;
    else if (type == "boolean") p.type = 3;
    else if (auto code = parse_integer(type); code && *code >= 0) p.type = static_cast<std::uint32_t>(*code);
    else throw Failure("prop: type is text, real, integer, boolean or a code, got " + type);
    Token value = a.take("value");
    a.finish();
    // There are three cases. An unquoted null is a text value with no text. A quoted token is
    // text, whatever the type. Anything else must parse as a number and is refused for type 0,
    // text.
    if (!value.quoted && value.text == "null") {
        p.value_is_text = true;
        p.has_text = false;
    } else if (value.quoted) {
        p.value_is_text = true;
        p.text = utf8_to_utf16(value.text);
    } else {
        if (p.type == 0)
            throw Failure("prop: a text property takes \"text\" or null");
        auto number = parse_number(value.text);
        if (!number)
            throw Failure("prop: not a number: " + value.text);
        p.value_is_text = false;
        p.number = *number;
    }
    // The property goes into the last set of the last object, the one the preceding pset line
    // added.
    PropertySetData& set = model.property_sets[model.objects.back().property_sets.back()];
    set.properties.push_back(std::move(p));
}

// --- user actions ------------------------------------------------------------------------

void open_as_user(const std::u16string& path, bool real_file_only)
{
    std::string error;
    // With real_file_only the path is read only as an IFC file; otherwise find_model looks it up.
    // The model is opened and traced before model_load is raised, so handlers of the event see it
    // open.
    std::shared_ptr<Model> model = real_file_only ? read_ifc_file(path, error) : find_model(path, error);
    if (!model)
        throw Failure("cannot open " + utf16_to_utf8(path) + ": " + error);
    v().open_model(model);
    trace().line("user opens " + quote16(path.c_str()) + " (" + std::to_string(model->objects.size()) + " objects)");
    raise_event(EventKind::model_load);
}

void user_open(Context&, Args& a)
{
    std::u16string path = windows_path(a.text("model path"));
    a.finish();
    open_as_user(path, false);
}

void model_file(Context&, Args& a)
{
    std::u16string path = windows_path(a.text("IFC file path"));
    a.finish();
    open_as_user(path, true);
}

viewer::ObjectId object_reference(const std::string& ref)
{
    // "@name" looks up by object name. Anything else, including a lone "@", is taken as a GUID.
    std::optional<viewer::ObjectId> id = ref.size() > 1 && ref[0] == '@' ? v().find_name(ref.substr(1)) : v().find_guid(ref);
    if (!id)
        throw Failure("no object " + ref + " in the open model");
    return *id;
}

void user_select(Context&, Args& a)
{
    std::vector<viewer::ObjectId> ids;
    std::string shown;
    // Every word is resolved before set_selection, so an unknown reference throws and leaves the
    // selection unchanged. With no words, the selection becomes empty and the trace says
    // "nothing".
    for (const std::string& ref : a.words()) {
        ids.push_back(object_reference(ref));
        shown += " " + ref;
    }
    v().set_selection(ids);
    trace().line("user selects" + (shown.empty() ? std::string(" nothing") : shown));
    raise_event(EventKind::selection_change);
}

void user_clear_selection(Context&, Args& a)
{
    a.finish();
    v().selection.clear();
    trace().line("user clears the selection");
    raise_event(EventKind::selection_change);
}

void user_click(Context&, Args& a)
{
    Token which = a.take("button caption or #N");
    a.finish();
    RibbonButton* button = nullptr;
    std::vector<RibbonButton>& buttons = v().buttons;
    // Only an unquoted token such as #2 counts as a position. A quoted "#2" is matched as a
    // caption. A position outside 1..size leaves button null, which gives "no button".
    if (!which.quoted && which.text.size() > 1 && which.text[0] == '#') {
        auto index = parse_integer(which.text.substr(1));
        if (index && *index >= 1 && static_cast<std::size_t>(*index) <= buttons.size())
            button = &buttons[static_cast<std::size_t>(*index - 1)];
    } else {
        // The loop does not stop at a match, so among duplicate captions the last button wins.
        for (RibbonButton& b : buttons)
            if (b.has_caption && utf16_to_utf8(b.caption) == which.text)
                button = &b;
    }
    if (!button)
        throw Failure("no button " + which.text);
    if (!button->callback)
        throw Failure("button " + which.text + " has no callback");
    // The callback is copied, and clicked_button set, before the call, so the call does not go
    // through `button`, which points into the buttons vector. TraceNesting indents whatever the
    // callback traces.
    viewer::Callback callback = button->callback;
    v().clicked_button = button->id;
    trace().line("user clicks " + quote(utf16_to_utf8(button->caption)) + " (button " + std::to_string(button->id) + ")");
    trace().line("host button callback");
    TraceNesting nesting;
    callback();
}

void user_event(Context&, Args& a)
{
    std::string name = a.text("event");
    a.finish();
    auto kind = event_from_name(name);
    if (!kind)
        throw Failure("no event " + name);
    trace().line("user causes " + name);
    raise_event(*kind);
}

// --- message loop, dialog, window ----------------------------------------------------------

void pump(Context&, Args& a)
{
    // With no argument the pump runs for 0 milliseconds.
    long long ms = a.empty() ? 0 : a.integer("milliseconds");
    a.finish();
    pump_messages(static_cast<unsigned>(ms));
}

void dialog_cancel(Context&, Args& a)
{
    a.finish();
    // Queues a cancel for the dialog watcher. The dialog it answers is the next one that opens,
    // not one already shown.
    queue_dialog_answer({true, {}});
}

void dialog_choose(Context& c, Args& a)
{
    std::u16string path = resolve_path(c, a.text("folder"));
    a.finish();
    // The folder goes through resolve_path before it is queued, so the watcher types that resolved
    // path.
    queue_dialog_answer({false, path});
}

HWND the_window()
{
    // Throws when find_plugin_window returns no window, so callers always get a handle.
    HWND window = find_plugin_window();
    if (!window)
        throw Failure("no Tfrm_fenwa window");
    return window;
}

void window_message(Args& a, bool send)
{
    UINT message = static_cast<UINT>(a.integer("message number"));
    // wparam and lparam are optional and 0 when missing. lparam can only be given after wparam.
    WPARAM wparam = a.empty() ? 0 : static_cast<WPARAM>(a.integer("wparam"));
    LPARAM lparam = a.empty() ? 0 : static_cast<LPARAM>(a.integer("lparam"));
    a.finish();
    HWND window = the_window();
    // The line is traced before the message, and TraceNesting indents what the window does in
    // response. SendMessageW waits until the window has handled the message; PostMessageW only
    // queues it for a later pump.
    trace().line(std::string(send ? "external SendMessage " : "external PostMessage ") + std::to_string(message) + " to Tfrm_fenwa");
    TraceNesting nesting;
    if (send)
        SendMessageW(window, message, wparam, lparam);
    else
        PostMessageW(window, message, wparam, lparam);
}

void window_send(Context&, Args& a) { window_message(a, true); }
void window_post(Context&, Args& a) { window_message(a, false); }

void window_show(Context&, Args& a)
{
    a.finish();
    HWND window = the_window();
    trace().line("external ShowWindow Tfrm_fenwa");
    TraceNesting nesting;
    // SW_SHOWNOACTIVATE shows the window without activating it.
    ShowWindow(window, SW_SHOWNOACTIVATE);
}

void window_hide(Context&, Args& a)
{
    a.finish();
    HWND window = the_window();
    trace().line("external hides Tfrm_fenwa");
    TraceNesting nesting;
    ShowWindow(window, SW_HIDE);
}

}  // namespace

// Appends each command name with its handler to t, keeping the entries already there.
void add_plugin_commands(std::vector<Command>& t)
{
    t.insert(t.end(), {
        {"set", set_variable},
        {"echo", echo},
        {"trace mark", trace_mark},
        {"trace mute", trace_mute},
        {"trace unmute", trace_unmute},
        {"show ribbon", show_ribbon},
        {"plugin load", plugin_load},
        {"plugin unload", plugin_unload},
        {"plugin free", plugin_free},
        {"plugin colors-changed", plugin_colors_changed},
        {"viewer version", viewer_version},
        {"viewer language", viewer_language},
        {"viewer missing-text", viewer_missing_text},
        {"viewer gui-color", viewer_gui_color},
        {"viewer view-rect", viewer_view_rect},
        {"viewer touch", viewer_touch},
        {"viewer model-events", viewer_model_events},
        {"viewer selection-events", viewer_selection_events},
        {"viewer inside", viewer_inside},
        {"model", define_model},
        {"object", define_object},
        {"pset", define_pset},
        {"prop", define_prop},
        {"model-file", model_file},
        {"user open", user_open},
        {"user select", user_select},
        {"user clear-selection", user_clear_selection},
        {"user click", user_click},
        {"user event", user_event},
        {"pump", pump},
        {"dialog cancel", dialog_cancel},
        {"dialog choose", dialog_choose},
        {"window send", window_send},
        {"window post", window_post},
        {"window show", window_show},
        {"window hide", window_hide},
    });
}

}  // namespace sim
