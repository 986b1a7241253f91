// What the simulated viewer does for the functions the plug-in calls.
#include "tools/viewer-sim/viewer_handlers.h"

#include "tools/viewer-sim/call_trace.h"
#include "tools/viewer-sim/language_file.h"
#include "tools/viewer-sim/script.h"
#include "tools/viewer-sim/text.h"
#include "tools/viewer-sim/viewer_events.h"

#include <algorithm>
#include <cstring>

namespace sim {

namespace {

using namespace sim::sig;

Viewer& v() { return the_viewer(); }

std::string describe_list(const Id* ids, N count)
{
    std::string out = "[";
    // A null array gives "[]" whatever the count.
    for (N i = 0; ids && i < count; ++i)
        out += (i ? ", " : "") + v().describe(ids[i]);
    return out + "]";
}

// --- objects and selection --------------------------------------------------

Id get_selected_id(H) { return selection_pseudo_id; }
Id get_all_objects_id(H) { return all_objects_pseudo_id; }

// Selecting an object that is already selected moves it to the end: with the selection [a, b],
// selecting a gives [b, a].
void select(H, Id id, bool selected)
{
    Viewer& viewer = v();
    // Only two pseudo-id cases change anything: unselecting the selection clears it, and selecting
    // all objects selects every object of the open model. Every other pseudo-id call leaves the
    // selection as it is.
    if (id == selection_pseudo_id || id == all_objects_pseudo_id) {
        if (!selected && id == selection_pseudo_id) {
            viewer.selection.clear();
            call_note("(selection cleared)");
        } else if (selected && id == all_objects_pseudo_id && viewer.model) {
            std::vector<Id> all;
            for (std::size_t i = 0; i < viewer.model->objects.size(); ++i)
                all.push_back(viewer.object_id(i));
            viewer.set_selection(all);
            call_note("(all selected)");
        } else {
            call_note("(" + viewer.describe(id) + (selected ? " selected" : " unselected") + ": nothing changes)");
        }
    } else if (viewer.object_index(id)) {
        std::vector<Id> next;
        for (Id s : viewer.selection)
            if (s != id)
                next.push_back(s);
        if (selected)
            next.push_back(id);
        viewer.set_selection(next);
        call_note("[" + viewer.describe(id) + "]");
    } else {
        call_note("(ignored: " + viewer.describe(id) + ")");
    }
    // Reported in every case, including when nothing changed.
    selection_changed_by_plugin();
}

// Runs what the script put inside the calls of `function`, once for this
// call; not for the calls the plug-in makes while those lines run.
void run_inside(const char* function)
{
    // Guards against nesting: the plug-in calls made by the script lines run no lines of their
    // own.
    static bool running = false;
    auto found = v().inside_calls.find(function);
    if (running || found == v().inside_calls.end())
        return;
    // The lines are copied before the entry may be erased. With times 2, the first call runs them
    // and leaves 1, and the second runs them and erases the entry.
    const std::vector<std::string> lines = found->second.lines;
    if (--found->second.times <= 0)
        v().inside_calls.erase(found);
    running = true;
    run_lines_inside_call(lines);
    running = false;
}

// Mode 2 adds the objects to the selection; 0 replaces it; 1 removes them.
void select_many(H, const Id* ids, N count, int mode)
{
    Viewer& viewer = v();
    call_note(describe_list(ids, count));
    // The viewer reads the array for the whole call.
    const std::vector<Id> asked(ids, ids + (ids ? count : 0));
    run_inside("select_many");
    if (!std::equal(asked.begin(), asked.end(), ids))
        call_note("(THE ID ARRAY CHANGED DURING THE CALL)");
    std::vector<Id> next;
    // Mode 1 removes the ids and any other nonzero mode adds them. Example: selection [a], mode 2
    // with [b, a] gives [a, b, a], which set_selection reduces to [a, b].
    if (mode != 0)
        next = viewer.selection;
    for (N i = 0; ids && i < count; ++i) {
        if (mode == 1)
            std::erase(next, ids[i]);
        else
            next.push_back(ids[i]);
    }
    viewer.set_selection(next);
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    viewer.selection_stamp = now.QuadPart;
    // set_selection has already dropped the unknown ids; this only notes, once per call, that some
    // were given.
    for (N i = 0; ids && i < count; ++i)
        if (!viewer.object_index(ids[i])) {
            call_note("(unknown ids are not selected)");
            break;
        }
    selection_changed_by_plugin();
}

void apply_select_rules(H) {}
void invalidate(H) {}

N get_selected(H, Id* ids, N capacity)
{
    const std::vector<Id>& selection = v().selection;
    if (ids) {
        N filled = 0;
        // Copies at most capacity ids but returns the full size, so a caller can ask with a null
        // array and then size its buffer. With 5 selected and capacity 3, it fills 3 and returns
        // 5.
        for (; filled < capacity && filled < selection.size(); ++filled)
            ids[filled] = selection[filled];
        call_note(describe_list(ids, filled));
    }
    return static_cast<N>(selection.size());
}

void get_object_info2(H, const Id* ids, viewer::ObjectInfo2* out, N count)
{
    Viewer& viewer = v();
    std::string note = "[";
    for (N i = 0; ids && out && i < count; ++i) {
        std::memset(out[i].not_used, 0xAB, sizeof out[i].not_used);   // the viewer's own data, never read by plug-ins
        // An id that names no object of the open model gets a null GUID.
        out[i].guid = nullptr;
        if (auto index = viewer.object_index(ids[i])) {
            const ObjectData& object = viewer.model->objects[*index];
            if (object.has_guid)
                out[i].guid = object.guid16.c_str();
        }
        note += (i ? ", " : "") + quote16(out[i].guid);
    }
    call_note(note + "]");
}

Id calculate_object_id(H, T8 guid)
{
    Viewer& viewer = v();
    std::string text = guid ? guid : "";
    if (auto id = viewer.find_guid(text))
        return *id;
    // A GUID text that is already known keeps its id through try_emplace. The first unknown text
    // gets unknown_id_base and the next distinct one gets unknown_id_base + 1. A null GUID is
    // treated as the empty text.
    auto [entry, added] = viewer.unknown_ids.try_emplace(text, unknown_id_base + viewer.unknown_ids.size());
    call_note("(unknown GUID)");
    return entry->second;
}

N get_property_sets(H, Id id, viewer::PropertySet* out, N capacity)
{
    Viewer& viewer = v();
    auto index = viewer.object_index(id);
    if (!index) {
        call_note("(" + viewer.describe(id) + ": no property sets)");
        return 0;
    }
    const ObjectData& object = viewer.model->objects[*index];
    for (N i = 0; out && i < capacity && i < object.property_sets.size(); ++i) {
        std::memset(&out[i], 0xAB, sizeof out[i]);
        // Set ids are the model's set indices plus 1, so 0 is never a set id; get_properties
        // subtracts the 1 again.
        out[i].id = static_cast<std::int32_t>(object.property_sets[i] + 1);
    }
    // Returns the total count even when capacity or a null buffer limits what was filled.
    return static_cast<N>(object.property_sets.size());
}

N get_properties(H, const viewer::PropertySetKey* key, viewer::Property* out, N capacity)
{
    Viewer& viewer = v();
    if (!key) {
        call_note("(no key)");
        return 0;
    }
    auto index = viewer.object_index(key->object);
    if (!index) {
        call_note("(" + viewer.describe(key->object) + ": no properties)");
        return 0;
    }
    const ObjectData& object = viewer.model->objects[*index];
    // Set id 3 means index 2. A set below 1 wraps to a huge index, which the check below rejects.
    std::size_t set = static_cast<std::size_t>(key->set) - 1;
    bool owned = false;
    for (std::size_t s : object.property_sets)
        owned |= s == set;
    // Only sets listed on this object are accepted, even when the index exists in the model.
    if (key->set < 1 || !owned) {
        call_note("(set " + std::to_string(key->set) + " is not a set of " + viewer.describe(key->object) + ")");
        return 0;
    }
    const PropertySetData& data = viewer.model->property_sets[set];
    call_note("(set " + quote(utf16_to_utf8(data.name)) + ")");
    for (N i = 0; out && i < capacity && i < data.properties.size(); ++i) {
        const PropertyData& p = data.properties[i];
        out[i].not_used = 0xABABABABABABABABull;
        out[i].name = p.has_name ? p.name.c_str() : nullptr;
        out[i].type = p.type;
        out[i].padding = 0xABABABABu;
        if (p.value_is_text)
            out[i].value.text = p.has_text ? p.text.c_str() : nullptr;
        else
            out[i].value.number = p.number;
    }
    return static_cast<N>(data.properties.size());
}

// --- models -------------------------------------------------------------------

T get_loaded_ifc_path(H) { return v().model ? v().model->path.c_str() : nullptr; }

bool load_ifc(H, T path)
{
    // Counted before any check, so calls with a null path or a changed path count too.
    ++v().load_ifc_calls;
    if (!path) {
        call_note("(no path)");
        return false;
    }
    // The viewer reads the path for the whole call.
    const std::u16string asked = path;
    run_inside("load_ifc");
    // The script lines may have rewritten the caller's buffer; when they did, nothing is loaded.
    if (asked != path) {
        call_note("(THE PATH CHANGED DURING THE CALL)");
        return false;
    }
    return load_requested_by_plugin(asked);
}

// --- language -------------------------------------------------------------------

T get_language(H) { return v().language ? v().keep(*v().language) : nullptr; }

bool load_texts(H, T path)
{
    if (!path)
        return false;
    std::string problem;
    // The current texts are replaced only when the file reads without a problem.
    auto texts = read_language_file(path, problem);
    if (!texts) {
        call_note("(" + problem + ")");
        return false;
    }
    v().texts = std::move(*texts);
    call_note("(" + std::to_string(v().texts.size()) + " texts)");
    return true;
}

T get_text(H, T8 key)
{
    Viewer& viewer = v();
    std::string name = key ? key : "";
    if (auto found = viewer.texts.find(name); found != viewer.texts.end())
        return viewer.keep(found->second);   // a fresh copy: earlier texts stay valid
    switch (viewer.missing_text) {
    // The missing_text setting decides what an unknown key gives: an empty text, the key itself,
    // or null.
    case MissingText::empty: return viewer.keep(u"");
    case MissingText::key: return viewer.keep(utf8_to_utf16(name));
    case MissingText::null: break;
    }
    return nullptr;
}

// --- ribbon -------------------------------------------------------------------

RibbonButton* find_button(int id)
{
    for (RibbonButton& b : v().buttons)
        if (b.id == id)
            return &b;
    // Every setter that uses this notes an unknown id and otherwise does nothing.
    call_note("(no button " + std::to_string(id) + ")");
    return nullptr;
}

int create_group(H, int tab, T caption)
{
    Viewer& viewer = v();
    // Group ids count from 1 in the order of creation; the tab is stored without being checked.
    int id = 1 + static_cast<int>(viewer.groups.size());
    viewer.groups.push_back({id, tab, caption ? caption : u""});
    return id;
}

int create_button(H, int group, Cb callback)
{
    Viewer& viewer = v();
    bool known = false;
    for (const RibbonGroup& g : viewer.groups)
        known |= g.id == group;
    // A button for an unknown group is still created; the unknown group is only noted.
    if (!known)
        call_note("(no group " + std::to_string(group) + ")");
    RibbonButton button{};
    // Button ids count from 101, so they never equal a group id below 101.
    button.id = 100 + static_cast<int>(viewer.buttons.size()) + 1;
    button.group = group;
    button.callback = callback;
    viewer.buttons.push_back(button);
    return button.id;
}

void set_button_text(H, int id, T caption, T hint)
{
    if (RibbonButton* b = find_button(id)) {   // the viewer keeps its own copies
        // The has_ flags keep a null text apart from an empty one.
        b->has_caption = caption != nullptr;
        b->caption = caption ? caption : u"";
        b->has_hint = hint != nullptr;
        b->hint = hint ? hint : u"";
    }
}

void set_button_image(H, int id, T path)
{
    if (RibbonButton* b = find_button(id))
        b->image = path ? path : u"";
}

void set_button_small_image(H, int id, T path)
{
    if (RibbonButton* b = find_button(id))
        b->small_image = path ? path : u"";
}

void set_button_down(H, int id, bool down)
{
    if (RibbonButton* b = find_button(id))
        b->down = down;
}

int clicked_button(H) { return v().clicked_button; }

// --- look ---------------------------------------------------------------------

Rgb get_gui_color(H, int index)
{
    auto found = v().gui_colors.find(index);
    // An index with no color set gives 0.
    return found == v().gui_colors.end() ? 0 : found->second;
}

void get_view_rect(H, viewer::ViewRect* rect)
{
    if (rect)
        *rect = v().view_rect;
}

bool is_touch_mode(H) { return v().touch_mode; }

// --- event registration ---------------------------------------------------------

void add_registration(EventKind kind, void* callback)
{
    v().registrations.push_back({kind, callback});
    // The note shows the registration's 1-based position among all registrations.
    call_note("(#" + std::to_string(v().registrations.size()) + ")");
}

// One instantiation per kind gives a function of the plain callback signature for each event.
template <EventKind kind>
void register_event(H, Cb callback)
{
    add_registration(kind, reinterpret_cast<void*>(callback));
}

void register_draw_object_click(H, void (*callback)(unsigned int))
{
    add_registration(EventKind::draw_object_click, reinterpret_cast<void*>(callback));
}

void register_gallery_item_context_menu(H, void (*callback)(int))
{
    add_registration(EventKind::gallery_item_context_menu, reinterpret_cast<void*>(callback));
}

}  // namespace

// Functions given no handler here keep their null pointer.
void install_handlers()
{
    handlers::get_selected_id = get_selected_id;
    handlers::get_all_objects_id = get_all_objects_id;
    handlers::select = select;
    handlers::select_many = select_many;
    handlers::apply_select_rules = apply_select_rules;
    handlers::invalidate = invalidate;
    handlers::get_selected = get_selected;
    handlers::get_object_info2 = get_object_info2;
    handlers::calculate_object_id = calculate_object_id;
    handlers::get_property_sets = get_property_sets;
    handlers::get_properties = get_properties;
    handlers::get_loaded_ifc_path = get_loaded_ifc_path;
    handlers::load_ifc = load_ifc;
    handlers::get_language = get_language;
    handlers::load_texts = load_texts;
    handlers::get_text = get_text;
    handlers::create_group = create_group;
    handlers::create_button = create_button;
    handlers::set_button_text = set_button_text;
    handlers::set_button_image = set_button_image;
    handlers::set_button_small_image = set_button_small_image;
    handlers::set_button_down = set_button_down;
    handlers::clicked_button = clicked_button;
    handlers::get_gui_color = get_gui_color;
    handlers::get_view_rect = get_view_rect;
    handlers::is_touch_mode = is_touch_mode;
    handlers::on_measure_change = register_event<EventKind::measure_change>;
    handlers::on_model_load = register_event<EventKind::model_load>;
    handlers::on_selection_change = register_event<EventKind::selection_change>;
    handlers::on_draw = register_event<EventKind::draw>;
    handlers::on_context_menu = register_event<EventKind::context_menu>;
    handlers::on_tab_change = register_event<EventKind::tab_change>;
    // Not called by this plug-in; recorded so that a registration shows in the checks.
    handlers::on_hover = register_event<EventKind::hover>;
    handlers::on_draw_object_click = register_draw_object_click;
    handlers::on_gallery_item_context_menu = register_gallery_item_context_menu;
}

void run_inside_call_of(const char* function)
{
    // load_ifc and select_many run it themselves, once they hold what they were given.
    if (std::strcmp(function, "load_ifc") != 0 && std::strcmp(function, "select_many") != 0)
        run_inside(function);
}

}  // namespace sim
