/*
 * Defines the simulated viewer's single shared state and how it names events and objects. Object
 * ids are built from a load serial and an object index, so ids from an earlier model stop
 * resolving after each load. Texts and models handed to the plug-in are kept alive across loads
 * and resets, so pointers the plug-in holds stay valid. event_name and event_from_name rely on the
 * name table following the order of EventKind.
 */
#include "tools/viewer-sim/viewer_model.h"

#include "tools/viewer-sim/text.h"

#include <algorithm>

namespace sim {

namespace {
// Indexed by the enumerator's value, so the order must match EventKind.
const char* const event_names[] = {
    "on_measure_change", "on_model_load", "on_selection_change",
    "on_draw", "on_context_menu", "on_tab_change",
    "on_hover", "on_draw_object_click", "on_gallery_item_context_menu",
};
// Each load gets its own block of ids: with load serial 2, index 5 gives 2000006.
constexpr viewer::ObjectId ids_per_load = 1000000;
}  // namespace

const char* event_name(EventKind kind) { return event_names[static_cast<int>(kind)]; }

std::optional<EventKind> event_from_name(const std::string& name)
{
    for (int i = 0; i < 9; ++i)
        if (name == event_names[i] || name == std::string(event_names[i]).substr(3))
            return static_cast<EventKind>(i);
    return std::nullopt;
}

Viewer& the_viewer()
{
    static Viewer instance;
    return instance;
}

const char16_t* Viewer::keep(const std::u16string& text)
{
    // A deque keeps earlier elements in place on push_back, so every pointer handed out stays
    // valid.
    kept_texts.push_back(text);
    return kept_texts.back().c_str();
}

viewer::ObjectId Viewer::object_id(std::size_t index) const
{
    return static_cast<viewer::ObjectId>(load_serial) * ids_per_load + index + 1;
}

std::optional<std::size_t> Viewer::object_index(viewer::ObjectId id) const
{
    if (!model)
        return std::nullopt;
    viewer::ObjectId first = object_id(0);
    // The first test keeps the subtraction from going below zero.
    if (id < first || id - first >= model->objects.size())
        return std::nullopt;
    return static_cast<std::size_t>(id - first);
}

std::optional<viewer::ObjectId> Viewer::find_guid(const std::string& guid) const
{
    if (!model)
        return std::nullopt;
    for (std::size_t i = 0; i < model->objects.size(); ++i)
        if (model->objects[i].has_guid && model->objects[i].guid == guid)
            return object_id(i);
    return std::nullopt;
}

std::optional<viewer::ObjectId> Viewer::find_name(const std::string& name) const
{
    if (!model)
        return std::nullopt;
    for (std::size_t i = 0; i < model->objects.size(); ++i)
        if (model->objects[i].name == name)
            return object_id(i);
    return std::nullopt;
}

std::string Viewer::describe(viewer::ObjectId id) const
{
    if (id == all_objects_pseudo_id)
        return "<all objects>";
    if (id == selection_pseudo_id)
        return "<selection>";
    if (auto index = object_index(id)) {
        const ObjectData& object = model->objects[*index];
        return object.has_guid ? object.guid : "@" + object.name;
    }
    // For unknown ids, looks up which GUID text calculate_object_id gave them.
    for (const auto& [guid, unknown] : unknown_ids)
        if (unknown == id)
            return "unknown(" + quote(guid) + ")";
    return "unknown(#" + std::to_string(id) + ")";
}

void Viewer::open_model(std::shared_ptr<Model> next)
{
    // The old model is retired rather than dropped, so its texts stay valid.
    if (model)
        retired_models.push_back(model);
    model = std::move(next);
    ++load_serial;
    // Unknown ids are cleared with the model, so a GUID asked for again gets a fresh id.
    selection.clear();
    unknown_ids.clear();
}

void Viewer::set_selection(const std::vector<viewer::ObjectId>& ids)
{
    selection.clear();
    // Keeps only ids of the open model, each once, in their first order.
    for (viewer::ObjectId id : ids)
        if (object_index(id) && std::find(selection.begin(), selection.end(), id) == selection.end())
            selection.push_back(id);
}

void Viewer::reset()
{
    // Texts and models handed out earlier stay alive: a plug-in may still hold them.
    std::deque<std::u16string> texts_kept = std::move(kept_texts);
    std::vector<std::shared_ptr<Model>> retired = std::move(retired_models);
    if (model)
        retired.push_back(model);
    for (auto& [path, defined] : defined_models)
        retired.push_back(defined);
    // The serial is saved before the rest is cleared, so object ids keep increasing after a reset.
    int serial = load_serial;
    *this = Viewer{};
    kept_texts = std::move(texts_kept);
    retired_models = std::move(retired);
    load_serial = serial;   // ids never repeat within one process
}

}  // namespace sim
