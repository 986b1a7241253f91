// Keeping the viewer and the external application in step: the viewer's
// events publish the model and the selection, the polls take in what the
// external application wrote.
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "bridge/exchange_event.h"
#include "bridge/exchange_format.h"
#include "bridge/gui_fenwa.h"
#include "bridge/model_path.h"
#include "bridge/plugin.h"
#include "framework/file_streams.h"
#include "host/viewer_functions.h"
#include "platform/platform.h"

namespace {

std::u16string loaded_model_path(viewer::Handle viewer)
{
    return viewer::text_or_empty(viewer::get_loaded_ifc_path(viewer));
}

// Properties.fenwa is written in pieces of this many units.
constexpr std::size_t properties_chunk = 32768;

// Sets a flag for as long as it lives, also when it unwinds.
class Busy {
public:
    explicit Busy(bool& flag) : flag(flag) { flag = true; }
    ~Busy() { flag = false; }
    Busy(const Busy&) = delete;
    Busy& operator=(const Busy&) = delete;

private:
    bool& flag;
};

// True when every line of `list` is a line of `applied`.
bool lines_within(std::u16string_view list, std::u16string_view applied)
{
    if (list == applied)
        return true;
    auto split = [](std::u16string_view text, auto&& each) {
        for (std::size_t start = 0;;) {
            const std::size_t end = text.find(u'\n', start);
            each(text.substr(start, end == std::u16string_view::npos ? end : end - start));
            if (end == std::u16string_view::npos)
                return;
            start = end + 1;
        }
    };
    std::unordered_set<std::u16string_view> lines;
    split(applied, [&](std::u16string_view line) { lines.insert(line); });
    bool within = true;
    split(list, [&](std::u16string_view line) { within = within && lines.count(line) != 0; });
    return within;
}

}  // namespace

Plugin::Written Plugin::publish(std::u16string_view name, const std::u16string& text) const
{
    if (!has_exchange_folder())
        return Written::whole;   // no folder chosen: nothing to write, nothing to retry
    OutFile file(exchange_file(name), std::nothrow);
    if (!file.is_open())
        return Written::not_at_all;
    try {
        file << text;
        file.close();
        return Written::whole;
    } catch (int) {   // the stream error: a short write or a failed flush
        return Written::cut;
    }
}

bool Plugin::read_exchange(std::u16string_view name, std::u16string& text) const
{
    if (!has_exchange_folder())
        return false;
    InFile file(exchange_file(name), std::nothrow);
    if (!file.is_open())
        return false;   // missing: the external application asks for nothing
    file.SkipBOM();
    file >> text;
    return !file.failed();   // a read or seek that failed leaves no content to go by
}

bool Plugin::read_normalised(std::u16string_view name, std::u16string& text) const
{
    if (!read_exchange(name, text))
        return false;
    exchange::trim_in_place(text);
    if (name == exchange::guid_file_name)
        exchange::remove_cr_in_place(text);   // the external application may write CR LF
    return true;
}

void Plugin::publish_guard(std::u16string_view name, const std::u16string& guard, const std::u16string& guard_before,
                           ExchangeFileState& state)
{
    const Written written = publish(name, guard);
    if (written == Written::whole) {
        state.write_done();
        return;
    }
    note_failed_write(name, written, guard_before, state);
}

void Plugin::retry_publish(std::u16string_view name, const std::u16string& guard, ExchangeFileState& state)
{
    const Written written = publish(name, guard);
    if (written == Written::whole)
        state.write_done();
    else if (written == Written::cut)   // the file changed again: what it held before is gone
        note_failed_write(name, written, guard, state);
}

void Plugin::note_failed_write(std::u16string_view name, Written written, const std::u16string& guard_before,
                               ExchangeFileState& state)
{
    // What the file holds now, to tell at the retry whether the external
    // application has written it since.
    std::optional<std::u16string> now(std::in_place);
    if (!read_normalised(name, *now)) {
        now.reset();
        if (written == Written::cut) {
            // The cut write emptied the file: what it held before is gone, and
            // what it holds now cannot be read. Unknown, so the retry writes.
            state.drop_pending_write();
            state.out_of_step();
        }
    }
    state.write_failed(std::move(now), guard_before);
}

void Plugin::on_model_load()
{
    ExchangeEvent event(*this);
    PluginBase::on_model_load();
    pseudo_ids_known = true;
    if (!active)
        return;
    // The model the viewer opened: the one the plug-in asked for, or one the
    // user opened meanwhile, which the external application must learn of.
    // A viewer that names no model cannot tell them apart.
    const std::u16string loaded = loaded_model_path(viewer_handle);
    const bool requested = loading_own_model && (loaded.empty() || loaded == requested_model);
    loading_own_model = false;
    if (!requested)
        publish_model(loaded);
    // else File.fenwa already names this model, and model_path holds it.
    guid_list.clear();
    fit_to_text(guid_list);
    // The selection of the previous model is gone with it.
    guid_file.reset();
    properties_pending.reset();
    awaiting_echo = false;
    set_timer(active);
    read_fenwa_guid();
}

void Plugin::publish_model(const std::u16string& loaded)
{
    const std::u16string before = model_path;
    model_path = loaded;
    publish_guard(exchange::model_file_name, model_path, before, model_file);
}

void Plugin::on_selection_change()
{
    ExchangeEvent event(*this);
    if (!active)
        return;
    ExchangeScratch& memory = *scratch;
    const unsigned report = ++selection_reports;
    const viewer::Count count = viewer::get_selected(viewer_handle, nullptr, 0);
    if (count == 0)
        return;
    memory.selection_ids.assign(count, 0);
    viewer::get_selected(viewer_handle, memory.selection_ids.data(), count);
    memory.selection_infos.assign(count, viewer::ObjectInfo2{});
    viewer::get_object_info2(viewer_handle, memory.selection_ids.data(), memory.selection_infos.data(), count);
    // A report the viewer raised inside these calls saw a newer selection
    // and has published it: this one must not overwrite it.
    if (report != selection_reports)
        return;
    const viewer::ObjectId first = memory.selection_ids.front();

    std::u16string& list = memory.selection_text;
    list.clear();
    for (const viewer::ObjectInfo2& info : memory.selection_infos)
        if (info.guid)
            exchange::append_guid(list, info.guid);
    if (is_late_echo(list)) {
        guid_file.out_of_step();   // the newer list waits in the file
        return;                    // and is applied at the next poll
    }
    awaiting_echo = false;

    guid_list.swap(list);   // `list` now holds the guard before
    fit_to_text(guid_list);
    publish_guard(exchange::guid_file_name, guid_list, list, guid_file);
    save_propertis(first);
}

// The viewer reports the selection of a list the plug-in applied only after
// the external application has written a newer one: the report must not
// overwrite it. Any other report, or one with nothing newer waiting, is
// published as usual, so the external application learns which GUIDs the
// viewer found.
bool Plugin::is_late_echo(const std::u16string& list)
{
    if (!awaiting_echo || !lines_within(list, guid_list))
        return false;
    std::u16string& now = scratch->poll_text;
    if (!read_normalised(exchange::guid_file_name, now))
        return false;
    const bool newer = !exchange::same_text(now, guid_list) && !exchange::same_text(now, list);
    fit_to_text(now);
    return newer;
}

void Plugin::read_fenwa_data()
{
    ExchangeEvent event(*this);
    // A poll that the viewer's message loop runs inside a call of the
    // plug-in's own into the viewer: the operation that made the call is
    // not done, and a load or an apply now would act on the viewer's state
    // in the middle of it. Both files are left to the next poll.
    if (event.nested())
        return;
    poll();
}

void Plugin::poll()
{
    if (read_fenwa_file())
        return;
    read_fenwa_guid();
    // The properties of a selection whose Properties.fenwa could not be
    // written: they must not stay those of an earlier object.
    if (properties_pending)
        save_propertis(*properties_pending);
}

bool Plugin::read_fenwa_file()
{
    std::u16string& text = scratch->model_poll_text;
    const bool readable = read_normalised(exchange::model_file_name, text);
    if (model_file.write_pending()) {
        if (!readable || !model_file.overtaken_by(text)) {
            // File.fenwa still holds what was there before the user's model.
            retry_publish(exchange::model_file_name, model_path, model_file);
            return false;
        }
        // The external application has written File.fenwa since: its path
        // is a newer request than the user's model.
        model_file.drop_pending_write();
    }
    if (!readable)
        return false;
    model_file.in_step();
    if (exchange::same_text(text, model_path))
        return false;
    model_path = text;
    fit_to_text(model_path);
    if (model_path.empty() || model_path == loaded_model_path(viewer_handle))
        return false;
    // Only a model file on a drive or a share is handed to the viewer;
    // anything else is taken like a path the viewer refused.
    if (!exchange::is_model_path_to_load(model_path))
        return false;
    return load_requested_model();
}

bool Plugin::load_requested_model()
{
    // The viewer may report the load before load_ifc returns: the timer and
    // the flag must already be in place.
    set_timer(false);
    loading_own_model = true;
    requested_model = model_path;
    // The viewer reads the path for the whole call, while the fields may change.
    const std::u16string requested = requested_model;
    if (viewer::load_ifc(viewer_handle, requested.c_str()))
        return true;
    // Refused (a missing or locked file, a path caught half-written): as if
    // no load had been asked for. The refused path stays the guard, so it is
    // not asked for again at every poll; another path is loaded as usual.
    loading_own_model = false;
    set_timer(active);
    return false;
}

void Plugin::read_fenwa_guid()
{
    // A model-loaded event that the viewer's message loop raises while the
    // plug-in applies a list: the list is applied by the first poll after.
    if (applying_selection)
        return;
    std::u16string& text = scratch->poll_text;
    const bool readable = read_normalised(exchange::guid_file_name, text);
    if (guid_file.write_pending()) {
        if (!readable || !guid_file.overtaken_by(text)) {
            // GUID.fenwa still holds what was there before the user's selection.
            retry_publish(exchange::guid_file_name, guid_list, guid_file);
            fit_to_text(text);
            return;
        }
        // The external application has written GUID.fenwa since: its list
        // is a newer request than the user's selection.
        guid_file.drop_pending_write();
    }
    if (!readable)
        return;
    guid_file.in_step();
    const bool same = exchange::same_text(text, guid_list);
    if (!same) {
        guid_list.swap(text);   // the read buffer becomes the guard; the old guard is the next read buffer
        fit_to_text(guid_list);
        awaiting_echo = false;
    }
    fit_to_text(text);
    if (same || guid_list.empty())
        return;

    const std::vector<viewer::ObjectId>& ids = look_up_guids();
    const viewer::ObjectId first = ids.front();   // taken before any call that could run the message loop
    fetch_pseudo_ids_if_unknown();
    awaiting_echo = true;

    Busy busy(applying_selection);
    viewer::select(viewer_handle, selected_id, false);
    viewer::select_many(viewer_handle, ids.data(), static_cast<viewer::Count>(ids.size()), 2);
    save_propertis(first);
    viewer::apply_select_rules(viewer_handle);
    viewer::invalidate(viewer_handle);
}

// Clearing the selection needs the viewer's current-selection id, which the
// base fetches at each model load: with a model already open when the
// plug-in was loaded there has been none yet.
void Plugin::fetch_pseudo_ids_if_unknown()
{
    if (pseudo_ids_known)
        return;
    all_objects_id = viewer::get_all_objects_id(viewer_handle);
    selected_id = viewer::get_selected_id(viewer_handle);
    pseudo_ids_known = true;
}

// Each line of guid_list as an 8-bit text for the viewer, looked up in turn.
// The list is converted in one piece: LF is LF in every ANSI code page, and
// no multi-byte character holds that byte. Each LF becomes the line's
// terminator as the line is reached: one pass over the text.
const std::vector<viewer::ObjectId>& Plugin::look_up_guids()
{
    std::string& guids = scratch->guid_list_ansi;
    platform::to_ansi(guid_list, guids);
    std::vector<viewer::ObjectId>& ids = scratch->guid_ids;
    ids.clear();
    char* guid = guids.data();
    char* const end = guid + guids.size();   // the string's own terminator
    for (;;) {
        char* const line_end = guid + (exchange::find_lf(guid, end) - guid);
        *line_end = '\0';
        ids.push_back(viewer::calculate_object_id(viewer_handle, guid));   // an empty line too
        if (line_end == end)
            break;
        guid = line_end + 1;
    }
    return ids;
}

void Plugin::save_propertis(viewer::ObjectId object)
{
    if (!has_exchange_folder())
        return;
    // Written again at a later poll unless the whole file is written now:
    // the external application may hold it while it reads the last one.
    properties_pending = object;
    OutFile file(exchange_file(exchange::properties_file_name), std::nothrow);
    if (!file.is_open())
        return;
    try {
        const viewer::Count set_count = viewer::get_property_sets(viewer_handle, object, nullptr, 0);
        if (set_count == 0) {
            file.close();
            properties_pending.reset();
            return;
        }
        std::vector<viewer::PropertySet> sets(set_count);
        viewer::get_property_sets(viewer_handle, object, sets.data(), set_count);

        const char16_t separator = platform::decimal_separator();
        std::u16string text;
        bool first_line = true;
        std::vector<viewer::Property>& properties = scratch->property_records;
        for (const viewer::PropertySet& set : sets) {
            const viewer::PropertySetKey key{object, set.id, 0};
            const viewer::Count count = viewer::get_properties(viewer_handle, &key, nullptr, 0);
            if (count == 0)
                continue;
            properties.assign(count, viewer::Property{});
            viewer::get_properties(viewer_handle, &key, properties.data(), count);
            for (const viewer::Property& property : properties) {
                if (!first_line)
                    text += u'\n';
                first_line = false;
                exchange::append_property_line(text, property, separator);
                if (text.size() >= properties_chunk) {
                    file << text;   // what is written stays if a later write fails
                    text.clear();
                }
            }
        }
        file << text;
        file.close();
        properties_pending.reset();
    } catch (int) {   // the stream error: the file keeps the lines already written
    }
}
