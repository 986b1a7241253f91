/*
 * Implements the fake viewer that the plug-in's viewer::p_* function pointers call into while a
 * FakeViewer exists. The constructor nulls every pointer and then sets the ones below to lambdas,
 * and the destructor nulls them all again. Each lambda finds the single live instance through
 * current() and logs its call through record() before it reads or changes the instance's fields. A
 * load asked for with load_ifc goes through pending_load and finish_load() to model_opened() and
 * the on_model_load callback. Selection changes go through replace_selection(), and check_ids()
 * notes calls that name objects of a model other than the open one.
 */
#include "fake_viewer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

#include "host/viewer_functions.h"
#include "platform/platform.h"

namespace fake {

namespace {

// Set by the constructor and cleared by the destructor; because the constructor throws while it is
// set, at most one FakeViewer is live at a time.
FakeViewer* installed = nullptr;

// Formats ids as a log argument, e.g. {3, 5} with count 2 gives "[3, 5]"; count 0 gives "[]" and
// reads nothing from ids.
std::string id_list(const viewer::ObjectId* ids, viewer::Count count) {
    std::string out = "[";
    for (viewer::Count i = 0; i < count; ++i) out += (i ? ", " : "") + std::to_string(ids[i]);
    return out + "]";
}

// Only whether a buffer was passed is logged, never its address, so log entries stay the same from
// run to run.
std::string buffer(const void* pointer) {
    return pointer ? "buffer" : "null";
}

std::string flag(bool value) {
    return value ? "1" : "0";
}

// The record's strings point into the fake's Property, so they stay valid only while that object
// stays in place. Only the value member matching the type is set, and the rest stays
// zero-initialised.
viewer::Property to_record(const Property& property) {
    viewer::Property record{};
    record.name = property.name ? property.name->c_str() : nullptr;
    record.type = property.type;
    if (property.type == viewer::property_text)
        record.value.text = property.text ? property.text->c_str() : nullptr;
    else
        record.value.number = property.number;
    return record;
}

// Registering the same name again replaces the stored callback, but the name is appended to
// registrations a second time.
void register_callback(viewer::Handle h, const char* name, viewer::Callback callback) {
    FakeViewer& fake = FakeViewer::current();
    fake.record(h, std::string(name) + "(callback)");
    fake.callbacks[name] = callback;
    fake.registrations.push_back(name);
}

// The functions the plug-in may call, each logging itself and working on the
// installed fake. The other pointers stay null.
void install_functions() {
    using namespace viewer;
    // Answers the fixed pseudo id rather than any object's id; select treats it specially when
    // deselecting.
    p_get_selected_id = [](Handle h) -> ObjectId {
        FakeViewer::current().record(h, "get_selected_id()");
        return FakeViewer::selection_pseudo_id;
    };
    p_get_all_objects_id = [](Handle h) -> ObjectId {
        FakeViewer::current().record(h, "get_all_objects_id()");
        return FakeViewer::all_objects_pseudo_id;
    };
    // Works on a copy of the selection. Deselecting the selection pseudo id clears everything,
    // selecting appends (duplicates are kept), and deselecting removes every occurrence. For
    // example, {3, 5} with select(5, 0) gives {3}.
    p_select = [](Handle h, ObjectId id, bool selected) {
        FakeViewer& fake = FakeViewer::current();
        const std::string entry = "select(" + std::to_string(id) + ", " + flag(selected) + ")";
        // Checked before the call runs the message loop, which may open another model.
        fake.check_ids(entry, &id, 1);
        fake.record(h, entry);
        std::vector<ObjectId> ids = fake.selection;
        if (id == FakeViewer::selection_pseudo_id && !selected)
            ids.clear();
        else if (selected)
            ids.push_back(id);
        else
            ids.erase(std::remove(ids.begin(), ids.end(), id), ids.end());
        // The change is reported to the plug-in only when selection_event_inside_calls is set.
        fake.replace_selection(std::move(ids), fake.selection_event_inside_calls);
    };
    p_select_many = [](Handle h, const ObjectId* ids, Count count, int mode) {
        FakeViewer& fake = FakeViewer::current();
        const std::string entry = "select_many(" + id_list(ids, count) + ", " + std::to_string(mode) + ")";
        // Checked before the call runs the message loop, which may open another model.
        fake.check_ids(entry, ids, count);
        // The path is snapshotted before the message loop runs, so a model opened by the loop can
        // be detected afterwards.
        const std::optional<std::u16string> model = fake.loaded_path;
        fake.record(h, entry);
        if (fake.message_loop_inside_calls) fake.message_loop_inside_calls();
        // A model opened meanwhile has none of these objects.
        if (fake.loaded_path != model) return;
        // The selection becomes exactly these ids in their order; mode appears only in the log.
        fake.replace_selection(std::vector<ObjectId>(ids, ids + count), fake.selection_event_inside_calls);
    };
    p_apply_select_rules = [](Handle h) { FakeViewer::current().record(h, "apply_select_rules()"); };
    p_invalidate = [](Handle h) { FakeViewer::current().record(h, "invalidate()"); };
    // Always returns the full selection size, even when capacity is smaller, and a null buffer
    // only asks for the size. With 3 selected and capacity 2, two ids are written and 3 is
    // returned.
    p_get_selected = [](Handle h, ObjectId* ids, Count capacity) -> Count {
        FakeViewer& fake = FakeViewer::current();
        fake.record(h, "get_selected(" + buffer(ids) + ", " + std::to_string(capacity) + ")");
        const auto count = static_cast<Count>(fake.selection.size());
        for (Count i = 0; ids && i < std::min(count, capacity); ++i) ids[i] = fake.selection[i];
        return count;
    };
    // out must hold count entries. An unknown id or an object without a GUID gives a null guid;
    // otherwise the pointer refers to the object's stored string.
    p_get_object_info2 = [](Handle h, const ObjectId* ids, ObjectInfo2* out, Count count) {
        FakeViewer& fake = FakeViewer::current();
        const std::string entry = "get_object_info2(" + id_list(ids, count) + ", " + std::to_string(count) + ")";
        // Checked before the call runs the message loop, which may open another model.
        fake.check_ids(entry, ids, count);
        fake.record(h, entry);
        for (Count i = 0; i < count; ++i) {
            const Object* object = fake.object(ids[i]);
            out[i].guid = object && object->guid ? object->guid->c_str() : nullptr;
        }
    };
    // Compares the UTF-8 form of each object's GUID and returns the first match. A null GUID, or
    // one that no object has, gives unknown_guid_id.
    p_calculate_object_id = [](Handle h, Text8 guid) -> ObjectId {
        FakeViewer& fake = FakeViewer::current();
        fake.record(h, "calculate_object_id(" + std::string(guid ? guid : "null") + ")");
        for (const Object& object : fake.objects)
            if (object.guid && guid && utf8(*object.guid) == guid) return object.id;
        return fake.unknown_guid_id;
    };
    // Only the set ids are copied out. An unknown object gives 0, and the return value is the set
    // count whatever the capacity.
    p_get_property_sets = [](Handle h, ObjectId id, viewer::PropertySet* out, Count capacity) -> Count {
        FakeViewer& fake = FakeViewer::current();
        const std::string entry = "get_property_sets(" + std::to_string(id) + ", " + buffer(out) + ", " +
                           std::to_string(capacity) + ")";
        // Checked before the call runs the message loop, which may open another model.
        fake.check_ids(entry, &id, 1);
        fake.record(h, entry);
        const Object* object = fake.object(id);
        if (!object) return 0;
        const auto count = static_cast<Count>(object->property_sets.size());
        for (Count i = 0; out && i < std::min(count, capacity); ++i) out[i].id = object->property_sets[i].id;
        return count;
    };
    // Finds the first set of the object with the key's set id and copies up to capacity properties
    // from it. A missing object or set gives 0.
    p_get_properties = [](Handle h, const PropertySetKey* key, viewer::Property* out, Count capacity) -> Count {
        FakeViewer& fake = FakeViewer::current();
        const std::string entry = "get_properties(" + std::to_string(key->object) + "/" + std::to_string(key->set) + ", " +
                           buffer(out) + ", " + std::to_string(capacity) + ")";
        // Checked before the call runs the message loop, which may open another model.
        fake.check_ids(entry, &key->object, 1);
        fake.record(h, entry);
        const Object* object = fake.object(key->object);
        if (!object) return 0;
        for (const fake::PropertySet& set : object->property_sets) {
            if (set.id != key->set) continue;
            const auto count = static_cast<Count>(set.properties.size());
            for (Count i = 0; out && i < std::min(count, capacity); ++i) out[i] = to_record(set.properties[i]);
            return count;
        }
        return 0;
    };
    // The pointer refers to loaded_path's storage and changes whenever a model is opened.
    p_get_loaded_ifc_path = [](Handle h) -> Text {
        FakeViewer& fake = FakeViewer::current();
        fake.record(h, "get_loaded_ifc_path()");
        return fake.loaded_path ? fake.loaded_path->c_str() : nullptr;
    };
    // The path is copied before the message loop runs and compared afterwards, so a test fails if
    // the caller's buffer changed meanwhile. A null path also ends there with false.
    p_load_ifc = [](Handle h, Text path) -> bool {
        FakeViewer& fake = FakeViewer::current();
        fake.record(h, "load_ifc(" + utf8(path) + ")");
        const std::u16string asked = path ? std::u16string(path) : u"";
        if (fake.message_loop_inside_calls) fake.message_loop_inside_calls();
        if (!path || asked != path) {
            ADD_FAILURE() << "the path handed to load_ifc changed during the call";
            return false;
        }
        // The load_report decides whether finish_load runs now (inside_call), waits for the test
        // (on_demand) or never has anything to do (never).
        if (!fake.load_result) return false;   // refused: nothing is loaded, nothing reported
        if (fake.load_report != LoadReport::never) fake.pending_load = path ? std::u16string(path) : u"";
        if (fake.load_report == LoadReport::inside_call) fake.finish_load();
        return fake.load_result;
    };
    p_get_language = [](Handle h) -> Text {
        FakeViewer& fake = FakeViewer::current();
        fake.record(h, "get_language()");
        return fake.language ? fake.language->c_str() : nullptr;
    };
    // Loads no texts; it succeeds only for an exact match in language_files.
    p_load_texts = [](Handle h, Text path) -> bool {
        FakeViewer& fake = FakeViewer::current();
        fake.record(h, "load_texts(" + utf8(path) + ")");
        return path && std::find(fake.language_files.begin(), fake.language_files.end(), path) !=
                           fake.language_files.end();
    };
    // Keys are compared as UTF-8 bytes; a null or missing key gives null.
    p_get_text = [](Handle h, Text8 key) -> Text {
        FakeViewer& fake = FakeViewer::current();
        fake.record(h, "get_text(" + std::string(key ? key : "null") + ")");
        auto found = key ? fake.texts.find(key) : fake.texts.end();
        return found == fake.texts.end() ? nullptr : found->second.c_str();
    };
    // Group ids count up from 7 (first 7, second 8), and no id is ever reused.
    p_create_group = [](Handle h, int tab, Text caption) -> int {
        FakeViewer& fake = FakeViewer::current();
        fake.record(h, "create_group(" + std::to_string(tab) + ", " + utf8(caption) + ")");
        fake.groups.push_back(7 + static_cast<int>(fake.groups.size()));
        return fake.groups.back();
    };
    // Button ids count up from 21 in creation order; the group is stored without being checked
    // against groups.
    p_create_button = [](Handle h, int group, Callback callback) -> int {
        FakeViewer& fake = FakeViewer::current();
        fake.record(h, "create_button(" + std::to_string(group) + ")");
        Button button;
        button.id = 21 + static_cast<int>(fake.buttons.size());
        button.group = group;
        button.callback = callback;
        fake.buttons.push_back(button);
        return button.id;
    };
    // An unknown button id is still logged but changes nothing.
    p_set_button_text = [](Handle h, int id, Text caption, Text hint) {
        FakeViewer& fake = FakeViewer::current();
        fake.record(h, "set_button_text(" + std::to_string(id) + ", " + utf8(caption) + ", " + utf8(hint) + ")");
        // The viewer keeps copies: the plug-in frees its texts after the call.
        if (Button* button = const_cast<Button*>(fake.button(id))) {
            // A null text is kept as nullopt, so tests can tell it apart from an empty text.
            button->caption = caption ? std::optional<std::u16string>(caption) : std::nullopt;
            button->hint = hint ? std::optional<std::u16string>(hint) : std::nullopt;
        }
    };
    p_set_button_image = [](Handle h, int id, Text path) {
        FakeViewer& fake = FakeViewer::current();
        fake.record(h, "set_button_image(" + std::to_string(id) + ", " + utf8(path) + ")");
        // Unlike the caption, a null image path is stored as an empty string.
        if (Button* button = const_cast<Button*>(fake.button(id))) button->image = path ? path : u"";
    };
    p_set_button_small_image = [](Handle h, int id, Text path) {
        FakeViewer& fake = FakeViewer::current();
        fake.record(h, "set_button_small_image(" + std::to_string(id) + ", " + utf8(path) + ")");
        if (Button* button = const_cast<Button*>(fake.button(id))) button->small_image = path ? path : u"";
    };
    p_set_button_down = [](Handle h, int id, bool down) {
        FakeViewer& fake = FakeViewer::current();
        fake.record(h, "set_button_down(" + std::to_string(id) + ", " + flag(down) + ")");
        if (Button* button = const_cast<Button*>(fake.button(id))) button->down = down;
    };
    // Answers the id stored by click(), which sets it before it runs the callback.
    p_clicked_button = [](Handle h) -> int {
        FakeViewer& fake = FakeViewer::current();
        fake.record(h, "clicked_button()");
        return fake.clicked;
    };
    p_get_gui_color = [](Handle h, int index) -> Color {
        FakeViewer& fake = FakeViewer::current();
        fake.record(h, "get_gui_color(" + std::to_string(index) + ")");
        return fake.gui_color;
    };
    p_get_view_rect = [](Handle h, ViewRect* rect) {
        FakeViewer& fake = FakeViewer::current();
        fake.record(h, "get_view_rect()");
        *rect = fake.view_rect;
    };
    p_is_touch_mode = [](Handle h) -> bool {
        FakeViewer& fake = FakeViewer::current();
        fake.record(h, "is_touch_mode()");
        return fake.touch_mode;
    };
    p_on_measure_change = [](Handle h, Callback c) { register_callback(h, "on_measure_change", c); };
    p_on_model_load = [](Handle h, Callback c) { register_callback(h, "on_model_load", c); };
    p_on_selection_change = [](Handle h, Callback c) { register_callback(h, "on_selection_change", c); };
    p_on_draw = [](Handle h, Callback c) { register_callback(h, "on_draw", c); };
    p_on_context_menu = [](Handle h, Callback c) { register_callback(h, "on_context_menu", c); };
    p_on_tab_change = [](Handle h, Callback c) { register_callback(h, "on_tab_change", c); };
}

// The list header expands VIEWER_FUNCTION once per viewer function, so this nulls every pointer in
// the list, including those that install_functions leaves unset.
void clear_functions() {
    using namespace viewer;
#define VIEWER_FUNCTION(result, name, absent, params, args) p_##name = nullptr;
#include "host/viewer_function_list.h"
#undef VIEWER_FUNCTION
}

}  // namespace

// Text properties carry 0.0 as their unused number.
Property text(std::u16string name, std::optional<std::u16string> value) {
    return Property{std::move(name), viewer::property_text, std::move(value), 0.0};
}
Property real(std::u16string name, double value) {
    return of_type(std::move(name), viewer::property_real, value);
}
Property integer(std::u16string name, double value) {
    return of_type(std::move(name), viewer::property_integer, value);
}
Property boolean(std::u16string name, double value) {
    return of_type(std::move(name), viewer::property_boolean, value);
}
// Builds a numeric property of any type code with no text, which also covers codes outside the
// named helpers.
Property of_type(std::u16string name, std::uint32_t type, double value) {
    return Property{std::move(name), type, std::nullopt, value};
}

// Clearing before installing leaves every function that is not installed here null, whatever an
// earlier test left behind.
FakeViewer::FakeViewer() {
    if (installed) throw std::logic_error("a FakeViewer is already installed");
    installed = this;
    clear_functions();
    install_functions();
}

FakeViewer::~FakeViewer() {
    clear_functions();
    installed = nullptr;
}

FakeViewer& FakeViewer::current() {
    if (!installed) throw std::logic_error("no FakeViewer installed");
    return *installed;
}

// The returned reference is invalidated by the next add_object, since push_back may reallocate.
// With duplicate ids, object() finds the first.
const Object& FakeViewer::add_object(viewer::ObjectId id, std::optional<std::u16string> guid,
                                     std::vector<PropertySet> property_sets) {
    objects.push_back(Object{id, std::move(guid), std::move(property_sets)});
    return objects.back();
}

const Object* FakeViewer::object(viewer::ObjectId id) const {
    for (const Object& object : objects)
        if (object.id == id) return &object;
    return nullptr;
}

// pending_load is reset before model_opened and the event, so a callback that calls finish_load
// again finds nothing pending; with nothing pending this does nothing.
void FakeViewer::finish_load() {
    if (!pending_load) return;
    const std::u16string path = *pending_load;
    pending_load.reset();
    model_opened(path);
    raise("on_model_load");
}

// Unlike finish_load, this needs no pending request and always raises the event.
void FakeViewer::open_model(const std::u16string& path) {
    model_opened(path);
    raise("on_model_load");
}

// Only a path present in models replaces the objects (by copy) and clears the selection, and no
// selection event is raised. An unknown path changes only loaded_path.
void FakeViewer::model_opened(const std::u16string& path) {
    loaded_path = path;
    if (auto found = models.find(path); found != models.end()) {
        objects = found->second;
        selection.clear();
    }
}

// An id that belongs to the open objects passes, and an id found in no model is ignored. For
// objects {1, 2} and models {b: {7}}, ids {1, 7} add the entry once, then return.
void FakeViewer::check_ids(const std::string& entry, const viewer::ObjectId* ids, viewer::Count count) {
    for (viewer::Count i = 0; i < count; ++i) {
        if (object(ids[i])) continue;
        for (const auto& [path, model] : models)
            for (const Object& other : model)
                if (other.id == ids[i]) {
                    stale_id_calls.push_back(entry);
                    return;
                }
    }
}

// Always raises on_selection_change, unlike select and select_many, which depend on
// selection_event_inside_calls.
void FakeViewer::user_selects(std::vector<viewer::ObjectId> ids) {
    replace_selection(std::move(ids), true);
}

void FakeViewer::replace_selection(std::vector<viewer::ObjectId> ids, bool raise_event) {
    selection = std::move(ids);
    if (raise_event) raise("on_selection_change");
}

const Button* FakeViewer::button(int id) const {
    for (const Button& button : buttons)
        if (button.id == id) return &button;
    return nullptr;
}

// clicked is set first so that the callback's clicked_button call sees it. The front button's
// callback runs whatever id is passed, and with no buttons nothing runs.
void FakeViewer::click(int button_id) {
    clicked = button_id;
    // Any of the plug-in's buttons serves: they all share one callback.
    if (!buttons.empty() && buttons.front().callback) buttons.front().callback();
}

// A name never registered, or registered with a null callback, does nothing.
void FakeViewer::raise(const std::string& registration) {
    auto found = callbacks.find(registration);
    if (found != callbacks.end() && found->second) found->second();
}

// A wrong handle is counted, and the call is still logged. The entry goes into the log before the
// hook runs, and the guard flag keeps calls the hook makes from running it again.
void FakeViewer::record(viewer::Handle h, std::string entry) {
    if (h != handle) ++calls_with_wrong_handle;
    log.push_back(entry);
    if (message_loop_inside_every_call && !inside_every_call_hook) {
        inside_every_call_hook = true;
        message_loop_inside_every_call(entry);
        inside_every_call_hook = false;
    }
}

// The match is on the prefix "name(", so asking for "select" does not pick up "select_many(...)";
// entries keep their log order.
std::vector<std::string> FakeViewer::calls_to(std::initializer_list<const char*> names) const {
    std::vector<std::string> out;
    for (const std::string& entry : log)
        for (const char* name : names)
            if (entry.rfind(std::string(name) + "(", 0) == 0) out.push_back(entry);
    return out;
}

int FakeViewer::count(const char* name) const {
    return static_cast<int>(calls_to({name}).size());
}

std::string utf8(const std::u16string& text) {
    return platform::to_ansi(text);   // UTF-8 on POSIX
}

// A null text is logged as "null", e.g. "load_ifc(null)".
std::string utf8(viewer::Text text) {
    return text ? utf8(std::u16string(text)) : "null";
}

}  // namespace fake
