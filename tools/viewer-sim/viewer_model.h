// What the simulated viewer holds: models with their objects and property
// sets, the selection, the ribbon, the registered callbacks and the settings
// that a script can change.
#pragma once

#include "host/viewer_records.h"

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace sim {

struct PropertyData {
    bool has_name = true;
    std::u16string name;
    std::uint32_t type = 0;
    bool value_is_text = true;   // the value field carries a text pointer
    bool has_text = true;        // false: a null text pointer
    std::u16string text;
    double number = 0.0;
};

struct PropertySetData {
    std::u16string name;
    std::vector<PropertyData> properties;
};

struct ObjectData {
    bool has_guid = true;
    std::string guid;          // as given to calculate_object_id
    std::u16string guid16;     // as handed out in ObjectInfo2
    std::string name;          // for @NAME references in scripts (UTF-8)
    std::string entity;
    std::vector<std::size_t> property_sets;   // indices into Model::property_sets
};

struct Model {
    std::u16string path;
    std::vector<ObjectData> objects;
    std::vector<PropertySetData> property_sets;
};

enum class EventKind {
    measure_change,
    model_load,
    selection_change,
    draw,
    context_menu,
    tab_change,
    hover,
    draw_object_click,
    gallery_item_context_menu,
};
const char* event_name(EventKind kind);   // the viewer function that registers it
std::optional<EventKind> event_from_name(const std::string& name);

enum class EventMode { immediate, deferred, never };

struct Registration {
    EventKind kind;
    void* callback;
};

struct RibbonGroup {
    int id;
    int tab;
    std::u16string caption;
};

struct RibbonButton {
    int id;
    int group;
    viewer::Callback callback;
    bool has_caption = false;
    std::u16string caption;
    bool has_hint = false;
    std::u16string hint;
    std::optional<std::u16string> image;
    std::optional<std::u16string> small_image;
    bool down = false;
};

enum class MissingText { null, empty, key };

// Ids: the two pseudo-objects are fixed; object ids change with every load,
// so an id kept from an earlier model never names an object of the new one.
inline constexpr viewer::ObjectId all_objects_pseudo_id = 1;
inline constexpr viewer::ObjectId selection_pseudo_id = 2;
inline constexpr viewer::ObjectId unknown_id_base = 0x7000000000ull;

struct Viewer {
    // Settings a script changes.
    viewer::ApiVersion version{5, 9};
    std::optional<std::u16string> language = u"en";
    MissingText missing_text = MissingText::null;
    std::map<int, viewer::Color> gui_colors{{1, 0x00F0E0D0u}};
    viewer::ViewRect view_rect{100, 80, 1300, 900};
    bool touch_mode = false;
    EventMode model_events = EventMode::immediate;
    EventMode selection_events = EventMode::immediate;
    // Script lines the viewer's message loop runs inside the next calls of
    // a viewer function (by name), as a progress display would: `times`
    // calls from now on, each time once.
    struct InsideCall {
        std::vector<std::string> lines;
        long long times = 1;
    };
    std::map<std::string, InsideCall> inside_calls;

    // Models the script defined, by path; real files read once, by path.
    std::map<std::u16string, std::shared_ptr<Model>> defined_models;

    // The open model.
    std::shared_ptr<Model> model;
    int load_serial = 0;
    std::vector<viewer::ObjectId> selection;   // in the order the viewer lists it
    std::map<std::string, viewer::ObjectId> unknown_ids;   // GUID text -> id handed out
    std::vector<std::shared_ptr<Model>> retired_models;   // texts handed out stay valid

    // Ribbon and events.
    std::vector<RibbonGroup> groups;
    std::vector<RibbonButton> buttons;
    int clicked_button = 0;
    std::vector<Registration> registrations;

    // Language texts loaded for the plug-in.
    std::map<std::string, std::u16string> texts;

    // Counters and pending deferred work.
    int load_ifc_calls = 0;
    long long selection_stamp = 0;   // performance counter when the plug-in last selected
    bool selection_event_pending = false;
    std::optional<std::u16string> pending_load;

    // Every text handed to the plug-in stays alive until the process ends.
    std::deque<std::u16string> kept_texts;
    const char16_t* keep(const std::u16string& text);

    // Object ids of the open model.
    std::optional<std::size_t> object_index(viewer::ObjectId id) const;
    viewer::ObjectId object_id(std::size_t index) const;
    std::optional<viewer::ObjectId> find_guid(const std::string& guid) const;
    std::optional<viewer::ObjectId> find_name(const std::string& name) const;
    // How the trace and the checks show an id: its GUID, @name, <selection>, unknown("GUID").
    std::string describe(viewer::ObjectId id) const;

    void open_model(std::shared_ptr<Model> next);
    void set_selection(const std::vector<viewer::ObjectId>& ids);
    void reset();
};

Viewer& the_viewer();

}  // namespace sim
