#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "bridge/exchange.h"

#include "bridge/exchange_event.h"
#include "bridge/exchange_format.h"
#include "bridge/model_path.h"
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

// The elements a counting call filled into a buffer of `capacity`: it
// returns the count as it is now, which may have shrunk since the buffer was
// sized (or grown, beyond what the buffer holds).
viewer::Count filled_count(viewer::Count capacity, viewer::Count count_now)
{
    return std::min(capacity, count_now);
}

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

Exchange::Exchange(PluginBase& plugin, const std::u16string& folder, PollingTimer& timer)
    : plugin(plugin), folder(folder), timer(timer)
{
}

void Exchange::step(ExchangeStep step)
{
    current = next_state(current, step);
    timer.set_polling(timer_polls(current));
}

// --- writing and reading the files -----------------------------------------

std::u16string Exchange::path_of(std::u16string_view name) const
{
    return exchange::file_path(folder, name);
}

Exchange::Written Exchange::publish(std::u16string_view name, const std::u16string& text) const
{
    if (folder.empty())
        return Written::whole;   // no folder chosen: nothing to write, nothing to retry
    OutFile file(path_of(name), std::nothrow);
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

bool Exchange::read_normalised(const GuardedFile& file, std::u16string& text) const
{
    if (folder.empty())
        return false;
    InFile in(path_of(file.name), std::nothrow);
    if (!in.is_open())
        return false;   // missing: the external application asks for nothing
    in.SkipBOM();
    in >> text;
    if (in.failed())
        return false;   // a read or seek that failed leaves no content to go by
    exchange::trim_in_place(text);
    if (file.drops_cr)
        exchange::remove_cr_in_place(text);
    return true;
}

void Exchange::publish_guard(GuardedFile& file, const std::u16string& guard_before)
{
    const Written written = publish(file.name, file.guard);
    if (written == Written::whole)
        file.write_done();
    else
        note_failed_write(file, written, guard_before);
}

void Exchange::retry_publish(GuardedFile& file)
{
    const Written written = publish(file.name, file.guard);
    if (written == Written::whole)
        file.write_done();
    else if (written == Written::cut)   // the file changed again: what it held before is gone
        note_failed_write(file, written, file.guard);
}

void Exchange::note_failed_write(GuardedFile& file, Written written, const std::u16string& guard_before)
{
    // What the file holds now, to tell at the retry whether the external
    // application has written it since.
    std::optional<std::u16string> now(std::in_place);
    if (!read_normalised(file, *now))
        now.reset();
    file.write_failed(std::move(now), guard_before, written == Written::cut);
}

std::u16string* Exchange::take_in(GuardedFile& file)
{
    std::u16string& text = scratch->*file.read_buffer;
    const bool readable = read_normalised(file, text);
    if (file.write_pending()) {
        if (!readable || !file.overtaken_by(text)) {
            // The file still holds what was there before the user's model
            // or selection: that is written first.
            retry_publish(file);
            fit_to_text(text);
            return nullptr;
        }
        // The external application has written the file since: what it
        // wrote is a newer request than the user's choice.
        file.drop_pending_write();
    }
    if (!readable)
        return nullptr;
    file.in_step();
    return &text;
}

// --- the viewer's reports and the ribbon -------------------------------------

void Exchange::on_model_load(const std::function<void()>& base_part)
{
    Event event(*this);
    base_part();
    pseudo_ids_known = true;
    if (!active())
        return;
    // The model the viewer opened: the one the exchange asked for, or one the
    // user opened meanwhile, which the external application must learn of.
    // A viewer that names no model cannot tell them apart.
    const std::u16string loaded = loaded_model_path(plugin.viewer_handle);
    const bool requested = current == ExchangeState::loading && (loaded.empty() || loaded == requested_model);
    step(ExchangeStep::model_loaded);
    if (!requested)
        publish_model(loaded);
    // else File.fenwa already names this model, and model_path holds it.
    // The selection of the previous model is gone with it.
    guid_file.forget();
    properties_file.reset();
    awaiting_echo = false;
    read_fenwa_guid();
}

void Exchange::publish_model(const std::u16string& loaded)
{
    const std::u16string before = model_file.guard;
    model_file.guard = loaded;
    publish_guard(model_file, before);
}

void Exchange::on_selection_change()
{
    Event event(*this);
    if (!active())
        return;
    ExchangeScratch& memory = *scratch;
    const viewer::Handle viewer = plugin.viewer_handle;
    const unsigned report = ++selection_reports;
    const viewer::Count count = viewer::get_selected(viewer, nullptr, 0);
    if (count == 0)
        return;
    memory.selection_ids.assign(count, 0);
    // The selection may have shrunk since it was counted: only what the
    // viewer filled in counts.
    const viewer::Count filled = filled_count(count, viewer::get_selected(viewer, memory.selection_ids.data(), count));
    if (filled == 0)
        return;
    memory.selection_ids.resize(filled);
    memory.selection_infos.assign(filled, viewer::ObjectInfo2{});
    viewer::get_object_info2(viewer, memory.selection_ids.data(), memory.selection_infos.data(), filled);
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

    guid_file.guard.swap(list);   // `list` now holds the guard before
    fit_to_text(guid_file.guard);
    publish_guard(guid_file, list);
    save_propertis(first);
}

// The viewer reports the selection of a list the exchange applied only after
// the external application has written a newer one: the report must not
// overwrite it. Any other report, or one with nothing newer waiting, is
// published as usual, so the external application learns which GUIDs the
// viewer found.
bool Exchange::is_late_echo(const std::u16string& list)
{
    if (!awaiting_echo || !lines_within(list, guid_list()))
        return false;
    std::u16string& now = scratch->*guid_file.read_buffer;
    if (!read_normalised(guid_file, now))
        return false;
    const bool newer = !exchange::same_text(now, guid_list()) && !exchange::same_text(now, list);
    fit_to_text(now);
    return newer;
}

void Exchange::toggle(const std::function<void(bool on)>& show)
{
    Event event(*this);
    step(ExchangeStep::toggle);
    show(active());
    // The new session starts from what the external application wrote.
    forget_files();
    // Switched on from inside a call of the exchange's own into the viewer:
    // the timer's first tick polls instead.
    if (active() && !event.nested())
        poll();
}

void Exchange::unload()
{
    end();
    pseudo_ids_known = false;
}

void Exchange::forget_files()
{
    // What was not yet published belongs to the session that ends here.
    for (GuardedFile* file : guarded_files)
        file->forget();
    properties_file.reset();
    awaiting_echo = false;
}

void Exchange::end()
{
    step(ExchangeStep::ended);
    forget_files();
    for (GuardedFile* file : guarded_files)
        file->reset();   // their memory too
    requested_model.clear();
    // An unload from inside an event leaves the memory to that event's end.
    if (event_depth == 0)
        kept_scratch.give_back_all_large();
}

// --- the polls -----------------------------------------------------------------

void Exchange::read_fenwa_data()
{
    Event event(*this);
    // A poll that the viewer's message loop runs inside a call of the
    // exchange's own into the viewer: the operation that made the call is
    // not done, and a load or an apply now would act on the viewer's state
    // in the middle of it. Both files are left to the next poll.
    if (event.nested())
        return;
    poll();
}

void Exchange::poll()
{
    if (read_fenwa_file())
        return;
    read_fenwa_guid();
    // The properties of a selection whose Properties.fenwa could not be
    // written: they must not stay those of an earlier object.
    if (properties_file.pending)
        save_propertis(*properties_file.pending);
}

bool Exchange::read_fenwa_file()
{
    const std::u16string* text = take_in(model_file);
    if (!text || exchange::same_text(*text, model_path()))
        return false;
    model_file.guard = *text;
    fit_to_text(model_file.guard);
    if (model_path().empty() || model_path() == loaded_model_path(plugin.viewer_handle))
        return false;
    // Only a model file on a drive or a share is handed to the viewer;
    // anything else is taken like a path the viewer refused.
    if (!exchange::is_model_path_to_load(model_path()))
        return false;
    return load_requested_model();
}

bool Exchange::load_requested_model()
{
    // The viewer may report the load before load_ifc returns: the state and
    // the timer must already be in place.
    step(ExchangeStep::load_asked);
    requested_model = model_path();
    // The viewer reads the path for the whole call, while the fields may change.
    const std::u16string requested = requested_model;
    if (viewer::load_ifc(plugin.viewer_handle, requested.c_str()))
        return true;
    // Refused (a missing or locked file, a path caught half-written): as if
    // no load had been asked for. The refused path stays the guard, so it is
    // not asked for again at every poll; another path is loaded as usual.
    step(ExchangeStep::load_refused);
    return false;
}

void Exchange::read_fenwa_guid()
{
    // A model-loaded event that the viewer's message loop raises while the
    // exchange applies a list: the list is applied by the first poll after.
    if (applying_list)
        return;
    std::u16string* const read = take_in(guid_file);
    if (!read)
        return;
    std::u16string& text = *read;
    const bool same = exchange::same_text(text, guid_list());
    if (!same) {
        guid_file.guard.swap(text);   // the read buffer becomes the guard; the old guard is the next read buffer
        fit_to_text(guid_file.guard);
        awaiting_echo = false;
    }
    fit_to_text(text);
    if (same || guid_list().empty())
        return;

    const viewer::Handle viewer = plugin.viewer_handle;
    const std::vector<viewer::ObjectId>& ids = look_up_guids();
    const viewer::ObjectId first = ids.front();   // taken before any call that could run the message loop
    fetch_pseudo_ids_if_unknown();
    awaiting_echo = true;

    Busy busy(applying_list);
    viewer::select(viewer, plugin.selected_id, false);
    viewer::select_many(viewer, ids.data(), static_cast<viewer::Count>(ids.size()), 2);
    save_propertis(first);
    viewer::apply_select_rules(viewer);
    viewer::invalidate(viewer);
}

// Clearing the selection needs the viewer's current-selection id, which the
// base fetches at each model load: with a model already open when the
// plug-in was loaded there has been none yet.
void Exchange::fetch_pseudo_ids_if_unknown()
{
    if (pseudo_ids_known)
        return;
    plugin.all_objects_id = viewer::get_all_objects_id(plugin.viewer_handle);
    plugin.selected_id = viewer::get_selected_id(plugin.viewer_handle);
    pseudo_ids_known = true;
}

// Each line of guid_list as an 8-bit text for the viewer, looked up in turn.
// The list is converted in one piece: LF is LF in every ANSI code page, and
// no multi-byte character holds that byte. Each LF becomes the line's
// terminator as the line is reached: one pass over the text.
const std::vector<viewer::ObjectId>& Exchange::look_up_guids()
{
    std::string& guids = scratch->guid_list_ansi;
    platform::to_ansi(guid_list(), guids);
    std::vector<viewer::ObjectId>& ids = scratch->guid_ids;
    ids.clear();
    char* guid = guids.data();
    char* const end = guid + guids.size();   // the string's own terminator
    for (;;) {
        char* const line_end = guid + (exchange::find_lf(guid, end) - guid);
        *line_end = '\0';
        ids.push_back(viewer::calculate_object_id(plugin.viewer_handle, guid));   // an empty line too
        if (line_end == end)
            break;
        guid = line_end + 1;
    }
    return ids;
}

void Exchange::save_propertis(viewer::ObjectId object)
{
    if (folder.empty())
        return;
    // Written again at a later poll unless the whole file is written now:
    // the external application may hold it while it reads the last one.
    properties_file.pending = object;
    OutFile file(path_of(properties_file.name), std::nothrow);
    if (!file.is_open())
        return;
    try {
        const viewer::Count set_count = viewer::get_property_sets(plugin.viewer_handle, object, nullptr, 0);
        if (set_count == 0) {
            file.close();
            properties_file.reset();
            return;
        }
        std::vector<viewer::PropertySet> sets(set_count);
        sets.resize(filled_count(set_count, viewer::get_property_sets(plugin.viewer_handle, object, sets.data(), set_count)));

        const char16_t separator = platform::decimal_separator();
        std::u16string text;
        bool first_line = true;
        std::vector<viewer::Property>& properties = scratch->property_records;
        for (const viewer::PropertySet& set : sets) {
            const viewer::PropertySetKey key{object, set.id, 0};
            const viewer::Count count = viewer::get_properties(plugin.viewer_handle, &key, nullptr, 0);
            if (count == 0)
                continue;
            properties.assign(count, viewer::Property{});
            properties.resize(filled_count(count, viewer::get_properties(plugin.viewer_handle, &key, properties.data(), count)));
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
        properties_file.reset();
    } catch (int) {   // the stream error: the file keeps the lines already written
    }
}
