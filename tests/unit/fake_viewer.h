// An in-memory stand-in for the BIM Vision viewer. While a FakeViewer exists
// it is installed into the viewer::p_* pointers that the plug-in calls
// through; destroying it sets every one of the 134 pointers back to null.
//
// It keeps a small model (objects with or without a GUID, their property
// sets), a selection, the loaded model path, language texts and the ribbon,
// raises the events the plug-in registered for, and logs every call with its
// arguments so that tests can check what was called and in which order.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "host/viewer_records.h"

namespace fake {

// One property as the viewer holds it; to_record() gives the boundary record.
struct Property {
    std::optional<std::u16string> name;   // nullopt: the viewer gives a null name
    std::uint32_t type = viewer::property_text;
    std::optional<std::u16string> text;   // type 0; nullopt: a null value
    double number = 0.0;                  // types 1 to 3
};
Property text(std::u16string name, std::optional<std::u16string> value);
Property real(std::u16string name, double value);
Property integer(std::u16string name, double value);
Property boolean(std::u16string name, double value);
Property of_type(std::u16string name, std::uint32_t type, double value);

struct PropertySet {
    std::int32_t id = 0;
    std::vector<Property> properties;
};

struct Object {
    viewer::ObjectId id = 0;
    std::optional<std::u16string> guid;   // nullopt: the object has no IFC GUID
    std::vector<PropertySet> property_sets;
};

// When the viewer reports a model that load_ifc asked for.
enum class LoadReport {
    inside_call,   // the model-loaded event is raised before load_ifc returns
    on_demand,     // the test raises it later with finish_load()
    never,         // the load is never reported (nothing is left pending)
};

// A ribbon button as the viewer shows it.
struct Button {
    int id = 0;
    int group = 0;
    viewer::Callback callback = nullptr;
    std::optional<std::u16string> caption;   // nullopt: set with a null text
    std::optional<std::u16string> hint;
    std::u16string image;
    std::u16string small_image;
    bool down = false;
};

class FakeViewer {
public:
    // The handle the plug-in must pass as the first argument of every call.
    static inline const viewer::Handle handle = reinterpret_cast<viewer::Handle>(0x7E1E);
    static constexpr viewer::ObjectId all_objects_pseudo_id = 9001;
    static constexpr viewer::ObjectId selection_pseudo_id = 9002;

    FakeViewer();    // installs this viewer (one at a time)
    ~FakeViewer();   // every viewer::p_* pointer back to null
    FakeViewer(const FakeViewer&) = delete;
    FakeViewer& operator=(const FakeViewer&) = delete;

    // --- the model ---------------------------------------------------------
    std::optional<std::u16string> loaded_path;   // nullopt: get_loaded_ifc_path gives null
    std::vector<Object> objects;
    // What calculate_object_id answers for a GUID that no object has.
    viewer::ObjectId unknown_guid_id = 0;
    const Object& add_object(viewer::ObjectId id, std::optional<std::u16string> guid,
                             std::vector<PropertySet> property_sets = {});

    // Models the viewer can open by path: opening one makes its objects the
    // model's. Ids of a model that is not open are another model's: the
    // plug-in must not hand them to the viewer (stale_id_calls).
    std::map<std::u16string, std::vector<Object>> models;
    std::vector<std::string> stale_id_calls;   // log entries that named another model's objects

    LoadReport load_report = LoadReport::inside_call;
    bool load_result = true;   // false: load_ifc refuses the model and reports nothing
    // What the viewer's message loop runs while load_ifc or select_many work
    // (a progress display pumps messages): a poll of the plug-in, say.
    std::function<void()> message_loop_inside_calls;
    // The same at the start of every call of the plug-in into the viewer,
    // with the call's log entry; not again for calls made while it runs.
    std::function<void(const std::string& call)> message_loop_inside_every_call;
    std::optional<std::u16string> pending_load;   // asked for, not reported yet
    // Reports the pending load: the path becomes the loaded one, then the event.
    void finish_load();
    // The user opens a model in the viewer.
    void open_model(const std::u16string& path);

    // --- the selection -----------------------------------------------------
    std::vector<viewer::ObjectId> selection;
    // Whether select and select_many report the change before they return.
    bool selection_event_inside_calls = false;
    // The user selects objects in the viewer (an empty list clears it).
    void user_selects(std::vector<viewer::ObjectId> ids);

    // --- language ----------------------------------------------------------
    std::optional<std::u16string> language = u"en";   // nullopt: null code
    // Language files that load_texts finds; other paths fail.
    std::vector<std::u16string> language_files;
    std::map<std::string, std::u16string> texts;   // get_text; a missing key gives null

    // --- ribbon and window -------------------------------------------------
    std::vector<int> groups;
    std::vector<Button> buttons;
    const Button* button(int id) const;
    int clicked = 0;   // what clicked_button answers
    // A click on a ribbon button: the viewer calls the button's callback.
    void click(int button_id);
    viewer::Color gui_color = 0x00C0FFEE;
    viewer::ViewRect view_rect{100, 50, 900, 650};
    bool touch_mode = false;

    // --- events ------------------------------------------------------------
    // The callbacks registered with on_model_load, on_selection_change, ...,
    // by the name of the registering function.
    std::map<std::string, viewer::Callback> callbacks;
    std::vector<std::string> registrations;   // names, in the order registered
    void raise(const std::string& registration);

    // --- the call log ------------------------------------------------------
    // One entry per call, "name(arg, arg)": texts as UTF-8, null as "null".
    std::vector<std::string> log;
    // The entries of these functions only, in order.
    std::vector<std::string> calls_to(std::initializer_list<const char*> names) const;
    int count(const char* name) const;
    // Calls whose viewer handle was not `handle`.
    int calls_with_wrong_handle = 0;
    bool inside_every_call_hook = false;

    // Used by the installed functions.
    static FakeViewer& current();
    void record(viewer::Handle h, std::string entry);
    const Object* object(viewer::ObjectId id) const;
    // Notes `entry` in stale_id_calls when one of `ids` is an object of a
    // model in `models` that is not open now.
    void check_ids(const std::string& entry, const viewer::ObjectId* ids, viewer::Count count);
    void model_opened(const std::u16string& path);
    void replace_selection(std::vector<viewer::ObjectId> ids, bool raise_event);
};

// Text as UTF-8 for logs and messages.
std::string utf8(const std::u16string& text);
std::string utf8(viewer::Text text);   // "null" for null

}  // namespace fake
