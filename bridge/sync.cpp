// Keeping the viewer and the external application in step: the viewer's
// events publish the model and the selection, the polls take in what the
// external application wrote.
#include <algorithm>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "bridge/exchange_format.h"
#include "bridge/gui_fenwa.h"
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

// Scratch buffers larger than this are given back after use: a list of
// 100,000 GUIDs stays below it, one of millions does not.
constexpr std::size_t kept_scratch_bytes = 8u << 20;

template <class Buffer>
void give_back_if_large(Buffer& buffer)
{
    if (buffer.capacity() * sizeof(typename Buffer::value_type) > kept_scratch_bytes)
        Buffer().swap(buffer);
}

// A text keeps the memory of what it holds, not of an earlier, much larger
// one. Used for the guards, and for the read buffer: while a huge list stays
// in GUID.fenwa every poll reads it whole again, and fresh pages for it at
// every poll cost far more than the read itself. The first poll of a small
// file gives the memory back.
void fit_to_text(std::u16string& text)
{
    if (text.capacity() * sizeof(char16_t) > kept_scratch_bytes && text.capacity() > 2 * text.size())
        text.shrink_to_fit();
}

// Sets a flag for the length of one viewer call, also when it unwinds.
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

bool Plugin::publish(std::u16string_view name, const std::u16string& text) const
{
    if (!has_exchange_folder())
        return true;   // no folder chosen: nothing to write, nothing to retry
    OutFile file(exchange_file(name), std::nothrow);
    if (!file.is_open())
        return false;
    try {
        file << text;
        file.close();
        return true;
    } catch (int) {   // the stream error: a short write or a failed flush
        return false;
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
    return true;
}

void Plugin::on_model_load()
{
    PluginBase::on_model_load();
    pseudo_ids_known = true;
    if (!active)
        return;
    if (loading_own_model) {
        // File.fenwa already names this model, and model_path holds it.
        loading_own_model = false;
    } else {
        model_path = loaded_model_path(viewer_handle);
        model_publish_pending = !publish(exchange::model_file_name, model_path);
    }
    guid_list.clear();
    fit_to_text(guid_list);
    // The selection of the previous model is gone with it.
    guid_publish_pending = false;
    awaiting_echo = false;
    set_timer(active);
    read_fenwa_guid();
}

void Plugin::on_selection_change()
{
    if (!active)
        return;
    const viewer::Count count = viewer::get_selected(viewer_handle, nullptr, 0);
    if (count == 0)
        return;
    selection_ids.assign(count, 0);
    viewer::get_selected(viewer_handle, selection_ids.data(), count);
    selection_infos.assign(count, viewer::ObjectInfo2{});
    viewer::get_object_info2(viewer_handle, selection_ids.data(), selection_infos.data(), count);
    const viewer::ObjectId first = selection_ids.front();

    std::u16string& list = selection_text;
    list.clear();
    for (const viewer::ObjectInfo2& info : selection_infos)
        if (info.guid)
            exchange::append_guid(list, info.guid);
    give_back_scratch_memory();
    if (is_late_echo(list))
        return;   // the newer list is applied at the next poll
    awaiting_echo = false;

    guid_list.swap(list);
    fit_to_text(guid_list);
    give_back_if_large(selection_text);
    guid_publish_pending = !publish(exchange::guid_file_name, guid_list);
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
    std::u16string& now = poll_text;
    if (!read_exchange(exchange::guid_file_name, now))
        return false;
    exchange::trim_in_place(now);
    exchange::remove_cr_in_place(now);
    const bool newer = !exchange::same_text(now, guid_list) && !exchange::same_text(now, list);
    fit_to_text(poll_text);
    return newer;
}

void Plugin::read_fenwa_data()
{
    if (!read_fenwa_file())
        read_fenwa_guid();
}

bool Plugin::read_fenwa_file()
{
    // A poll that the viewer's message loop runs inside the plug-in's own
    // load: the model being loaded is still the request. A newer path is
    // seen by the first poll after it.
    if (inside_own_load)
        return true;
    if (model_publish_pending) {
        // File.fenwa still holds what was there before the user's model.
        model_publish_pending = !publish(exchange::model_file_name, model_path);
        return false;
    }
    std::u16string& text = model_poll_text;
    if (!read_exchange(exchange::model_file_name, text))
        return false;
    exchange::trim_in_place(text);
    if (exchange::same_text(text, model_path)) {
        give_back_if_large(model_poll_text);
        return false;
    }
    model_path = text;
    fit_to_text(model_path);
    give_back_if_large(model_poll_text);
    if (model_path.empty() || model_path == loaded_model_path(viewer_handle))
        return false;
    return load_requested_model();
}

bool Plugin::load_requested_model()
{
    // The viewer may report the load before load_ifc returns: the timer and
    // the flag must already be in place.
    set_timer(false);
    loading_own_model = true;
    // The viewer reads the path for the whole call, while model_path may change.
    const std::u16string requested = model_path;
    bool loaded = false;
    {
        Busy busy(inside_own_load);
        loaded = viewer::load_ifc(viewer_handle, requested.c_str());
    }
    if (loaded)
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
    // A poll that the viewer's message loop runs while the plug-in applies a
    // list: a newer list is applied by the first poll after this one.
    if (applying_selection)
        return;
    if (guid_publish_pending) {
        // GUID.fenwa still holds what was there before the user's selection.
        guid_publish_pending = !publish(exchange::guid_file_name, guid_list);
        return;
    }
    std::u16string& text = poll_text;
    if (!read_exchange(exchange::guid_file_name, text))
        return;
    exchange::trim_in_place(text);
    exchange::remove_cr_in_place(text);
    const bool same = exchange::same_text(text, guid_list);
    if (!same) {
        guid_list.swap(text);   // the read buffer becomes the guard; the old guard is the next read buffer
        fit_to_text(guid_list);
        awaiting_echo = false;
    }
    fit_to_text(poll_text);
    if (same || guid_list.empty())
        return;

    const std::vector<viewer::ObjectId>& ids = look_up_guids();
    fetch_pseudo_ids_if_unknown();
    awaiting_echo = true;

    Busy busy(applying_selection);
    viewer::select(viewer_handle, selected_id, false);
    viewer::select_many(viewer_handle, ids.data(), static_cast<viewer::Count>(ids.size()), 2);
    save_propertis(ids.front());
    viewer::apply_select_rules(viewer_handle);
    viewer::invalidate(viewer_handle);
    give_back_if_large(guid_ids);   // also when the viewer never reports the selection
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
    std::string& guids = guid_list_ansi;
    platform::to_ansi(guid_list, guids);
    std::vector<viewer::ObjectId>& ids = guid_ids;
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
    give_back_if_large(guid_list_ansi);
    return ids;
}

void Plugin::save_propertis(viewer::ObjectId object)
{
    if (!has_exchange_folder())
        return;
    OutFile file(exchange_file(exchange::properties_file_name), std::nothrow);
    if (!file.is_open())
        return;
    try {
        const viewer::Count set_count = viewer::get_property_sets(viewer_handle, object, nullptr, 0);
        if (set_count == 0)
            return;
        std::vector<viewer::PropertySet> sets(set_count);
        viewer::get_property_sets(viewer_handle, object, sets.data(), set_count);

        const char16_t separator = platform::decimal_separator();
        std::u16string text;
        bool first_line = true;
        std::vector<viewer::Property>& properties = property_records;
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
    } catch (int) {   // the stream error: the file keeps the lines already written
    }
    give_back_if_large(property_records);
}

void Plugin::give_back_scratch_memory()
{
    give_back_if_large(poll_text);
    give_back_if_large(model_poll_text);
    give_back_if_large(guid_list_ansi);
    give_back_if_large(selection_ids);
    give_back_if_large(selection_infos);
    give_back_if_large(property_records);
    give_back_if_large(guid_ids);
}
