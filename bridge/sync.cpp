// Keeping the viewer and the external application in step: the viewer's
// events publish the model and the selection, the polls take in what the
// external application wrote.
#include <algorithm>
#include <cstring>
#include <string>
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

// The text of an exchange file as the external application left it, one
// little-endian mark skipped. Throws the stream error when it cannot be opened.
void read_exchange_file(const std::u16string& path, std::u16string& text)
{
    InFile file(path);
    file.SkipBOM();
    file >> text;
}

// Properties.fenwa is written in pieces of this many units.
constexpr std::size_t properties_chunk = 32768;

void write_exchange_file(const std::u16string& path, const std::u16string& text)
{
    OutFile file(path);
    file << text;
}

}  // namespace

void Plugin::on_model_load()
{
    PluginBase::on_model_load();
    if (!active)
        return;
    if (loading_own_model) {
        // File.fenwa already names this model, and model_path holds it.
        loading_own_model = false;
    } else {
        model_path = loaded_model_path(viewer_handle);
        try {
            write_exchange_file(exchange_file(exchange::model_file_name), model_path);
        } catch (...) {
        }
    }
    guid_list.clear();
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

    guid_list.clear();
    for (const viewer::ObjectInfo2& info : selection_infos)
        if (info.guid)
            exchange::append_guid(guid_list, info.guid);
    try {
        write_exchange_file(exchange_file(exchange::guid_file_name), guid_list);
    } catch (...) {
    }
    save_propertis(first);
}

void Plugin::read_fenwa_data()
{
    if (!read_fenwa_file())
        read_fenwa_guid();
}

bool Plugin::read_fenwa_file()
{
    std::u16string& text = poll_text;
    try {
        read_exchange_file(exchange_file(exchange::model_file_name), text);
    } catch (...) {
        return false;
    }
    exchange::trim_in_place(text);
    if (exchange::same_text(text, model_path))
        return false;
    model_path = text;
    if (model_path.empty() || model_path == loaded_model_path(viewer_handle))
        return false;
    // The viewer may report the load before load_ifc returns: the timer and
    // the flag must already be in place.
    set_timer(false);
    loading_own_model = true;
    viewer::load_ifc(viewer_handle, model_path.c_str());
    return true;
}

void Plugin::read_fenwa_guid()
{
    std::u16string& text = poll_text;
    try {
        read_exchange_file(exchange_file(exchange::guid_file_name), text);
    } catch (...) {
        return;
    }
    exchange::trim_in_place(text);
    exchange::remove_cr_in_place(text);
    if (exchange::same_text(text, guid_list))
        return;
    guid_list = text;
    if (guid_list.empty())
        return;

    // Local: the viewer reads the array during select_many, when another
    // poll could run.
    const std::vector<viewer::ObjectId> ids = look_up_guids();

    viewer::select(viewer_handle, selected_id, false);
    viewer::select_many(viewer_handle, ids.data(), static_cast<viewer::Count>(ids.size()), 2);
    save_propertis(ids.front());
    viewer::apply_select_rules(viewer_handle);
    viewer::invalidate(viewer_handle);
}

// Each line of guid_list as an 8-bit text for the viewer, looked up in turn.
// The list is converted in one piece: LF is LF in every ANSI code page, and
// no multi-byte character holds that byte.
std::vector<viewer::ObjectId> Plugin::look_up_guids()
{
    std::string& guids = guid_list_ansi;
    platform::to_ansi(guid_list, guids);
    std::vector<viewer::ObjectId> ids;
    ids.reserve(static_cast<std::size_t>(std::count(guids.begin(), guids.end(), '\n')) + 1);
    std::replace(guids.begin(), guids.end(), '\n', '\0');
    const char* const end = guids.data() + guids.size();
    for (const char* guid = guids.data(); guid <= end; guid += std::strlen(guid) + 1)
        ids.push_back(viewer::calculate_object_id(viewer_handle, guid));   // an empty line too
    return ids;
}

void Plugin::save_propertis(viewer::ObjectId object)
{
    try {
        OutFile file(exchange_file(exchange::properties_file_name));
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
    } catch (...) {
    }
}
