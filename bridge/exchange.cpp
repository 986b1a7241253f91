#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "bridge/exchange.h"

#include "bridge/exchange_format.h"
#include "bridge/model_path.h"
#include "framework/file_streams.h"
#include "host/viewer_functions.h"
#include "platform/platform.h"

namespace {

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

// An exchange file is written as the text stands, but for one that begins
// like a mark, which gets a mark in front so that it reads back whole.
bool write_exchange_file(const std::u16string& path, const std::u16string& text)
{
    if (!exchange::begins_like_a_mark(text))
        return write_whole_file(path, text);
    return write_whole_file(path, u'\uFEFF' + text);
}

// True when every line of `list` is a line of `applied`.
bool lines_within(std::u16string_view list, std::u16string_view applied)
{
    if (list == applied)
        return true;
    std::unordered_set<std::u16string_view> lines;
    exchange::for_each_line(applied.data(), applied.data() + applied.size(),
                            [&](const char16_t* line, const char16_t* end) { lines.emplace(line, end - line); });
    return exchange::for_each_line(list.data(), list.data() + list.size(), [&](const char16_t* line, const char16_t* end) {
        return lines.count(std::u16string_view(line, static_cast<std::size_t>(end - line))) != 0;
    });
}

}  // namespace

Exchange::Exchange(PluginBase& plugin, ExchangeOwner& owner) : plugin(plugin), owner(owner) {}

// --- events: only the outermost one works ------------------------------------

void Exchange::arrive(Event event)
{
    noted.note(event, session.number);
    if (busy)
        return;   // handled once the call of the exchange's own has returned
    {
        Busy working(busy);
        handle_noted();
    }
    event_done();
}

void Exchange::run_own_call(const std::function<void()>& call)
{
    if (busy) {
        call();
        return;
    }
    {
        Busy working(busy);
        endings_at_work_start = noted.endings();
        call();
        handle_noted();
    }
    event_done();
}

// What arrived, in the order it arrived: each handled as it would have been
// at once, when nothing had come before it. The unload ends everything. At
// most rounds_per_event of them, counting the outermost event's own: a
// viewer that raises an event inside every call of the plug-in cannot keep
// it from returning, and what is left waits for the next event.
void Exchange::handle_noted()
{
    for (int round = 0; round < rounds_per_event && !noted.empty(); ++round) {
        if (noted.waits(Event::ended)) {
            end();
            return;
        }
        const NotedEvents::Noted next = noted.take();
        endings_at_work_start = noted.endings();
        handle(next);
    }
}

void Exchange::handle(const NotedEvents::Noted& noted_event)
{
    switch (noted_event.event) {
    case Event::model_loaded:
        model_loaded();
        break;
    case Event::selection:
        selection_changed();
        break;
    case Event::read_now:
        poll();
        break;
    case Event::tick:
        // A tick noted while the timer polled counts only while it still
        // does, like one left in the queue.
        if (session.state.timer_polls())
            poll();
        break;
    case Event::poll_owed:
        if (noted_event.session == session.number)   // its session has not ended
            poll();
        break;
    case Event::switch_on:
    case Event::switch_off:
        switch_to(noted_event.event == Event::switch_on);
        break;
    case Event::taken:
        yield_if_taken();
        break;
    case Event::ended:
        end();
        break;
    }
}

void Exchange::event_done()
{
    // Everything of the event, its noted events too, went to the old folder.
    if (chosen_folder) {
        std::u16string folder = std::move(*chosen_folder);
        chosen_folder.reset();
        apply_folder(std::move(folder));
    }
    // Nothing further up the stack can hold the working memory now.
    memory.event_ended();
    give_back_if_large(model_file.read_buffer);
}

void Exchange::on_model_load()
{
    arrive(Event::model_loaded);
}

void Exchange::on_selection_change()
{
    arrive(Event::selection);
}

void Exchange::read_fenwa_data()
{
    arrive(Event::read_now);
}

void Exchange::on_tick()
{
    arrive(Event::tick);
}

void Exchange::on_claims_changed()
{
    // Only a takeover matters: the rest is read when a poll asks. Told
    // inside a call, it ends the session, and what the call was doing stops.
    if (active() && owner.exchange_claimed_elsewhere(session.folder.identity))
        arrive(Event::taken);
}

void Exchange::toggle()
{
    const bool on = !shown_on;
    // The user sees the switch at once, also when it waits (inside a call
    // of the exchange's own, or behind events left from the last one); the
    // session ends when its turn comes.
    if (busy || !noted.empty())
        show(on);
    arrive(on ? Event::switch_on : Event::switch_off);
}

void Exchange::unload()
{
    arrive(Event::ended);
}

// --- the session ---------------------------------------------------------------

void Exchange::step(ExchangeStep step, std::u16string_view requested)
{
    const bool was_active = session.state.active();
    session.state = session.state.after(step, requested);
    if (!session.state.timer_polls()) {
        owner.set_polling(false);
    } else if (!owner.set_polling(true)) {
        // Without its timer nothing the external application writes would
        // be read: rather than show itself on, the exchange goes off.
        session.state = session.state.after(ExchangeStep::timer_refused);
        owner.set_polling(false);   // a timer that ran before stops
        if (step != ExchangeStep::toggle)   // the toggle shows its outcome itself
            show(false);
    }
    if (session.state.active() != was_active) {
        ++session.number;   // what the old session owed (a poll) goes with it
        owner.claim_exchange(session.state.active() ? session.folder.identity : 0);
    }
}

void Exchange::show(bool on)
{
    shown_on = on;
    owner.show_exchange(on);
}

void Exchange::refresh_identity()
{
    // The folder may have been made or changed since it was chosen.
    session.folder.identity = session.folder.path.empty() ? 0 : platform::folder_identity(session.folder.path);
}

void Exchange::restore_folder(const std::u16string& folder)
{
    session.folder.path = folder;
    refresh_identity();
}

void Exchange::choose_folder(const std::u16string& folder)
{
    chosen_folder = folder;
    if (!busy)
        event_done();
}

void Exchange::apply_folder(std::u16string folder)
{
    // A new session over the new folder: the guards stay, as the texts last
    // written or accepted, but what the old folder was owed goes with it.
    ++session.number;
    session.folder.path = std::move(folder);
    refresh_identity();
    model_file.leave_folder();
    guid_file.leave_folder();
    properties_file.reset();
    // Switched on, this viewer now holds the exchange of the new folder.
    if (active())
        owner.claim_exchange(session.folder.identity);
}

void Exchange::yield_if_taken()
{
    if (!active() || !owner.exchange_claimed_elsewhere(session.folder.identity))
        return;
    step(ExchangeStep::taken);
    show(false);
    forget_files();
}

void Exchange::switch_to(bool on)
{
    if (on != active()) {
        // The new session starts from what the external application wrote.
        if (on)
            refresh_identity();
        step(ExchangeStep::toggle);
        forget_files();
    }
    show(active());
    if (active())
        poll();
}

void Exchange::forget_files()
{
    // What was not yet published belongs to the session that ends here.
    model_file.forget();
    guid_file.forget();
    properties_file.reset();
}

void Exchange::end()
{
    noted.clear();   // nothing that arrived before the unload is handled after it
    chosen_folder.reset();
    step(ExchangeStep::ended);
    ++session.number;
    forget_files();
    model_file.reset();   // their memory too
    guid_file.reset();
    memory = WorkingMemory{};
    pseudo_ids_known = false;
    shown_on = false;
    owner.unloaded();
}

// --- writing and reading the files -----------------------------------------

std::u16string Exchange::path_of(std::u16string_view name) const
{
    return exchange::file_path(session.folder.path, name);
}

bool Exchange::publish(std::u16string_view name, const std::u16string& text) const
{
    if (session.folder.path.empty())
        return true;   // no folder chosen: nothing to write, nothing to retry
    return write_exchange_file(path_of(name), text);
}

Exchange::Read Exchange::read_normalised(const GuardedFile& file, std::u16string& text) const
{
    if (session.folder.path.empty())
        return Read::unreadable;
    InFile in(path_of(file.name), std::nothrow);
    if (!in.is_open())
        return in.missing() ? Read::missing : Read::unreadable;
    in.SkipBOM();
    in >> text;
    if (in.failed())
        return Read::unreadable;   // a read that failed leaves no content to go by
    exchange::trim_in_place(text);
    if (file.drops_cr)
        exchange::remove_cr_in_place(text);
    return Read::text;
}

void Exchange::publish_guard(GuardedFile& file, const std::u16string& guard_before)
{
    if (publish(file.name, file.guard())) {
        file.write_done();
        return;
    }
    // What the file holds now, to tell at the retry whether the external
    // application has written it since; a file that is not there holds nothing.
    std::optional<std::u16string> now(std::in_place);
    const Read read = read_normalised(file, *now);
    if (read == Read::missing)
        now->clear();
    else if (read == Read::unreadable)
        now.reset();
    file.write_failed(std::move(now), guard_before);
}

void Exchange::retry_publish(GuardedFile& file)
{
    // A write that fails again leaves the file as it was: what it held when
    // the first one failed still tells whether anyone has written it since.
    if (publish(file.name, file.guard()))
        file.write_done();
}

bool Exchange::take_in(GuardedFile& file)
{
    std::u16string& text = file.read_buffer;
    const Read read = read_normalised(file, text);
    if (file.write_pending()) {
        if (read != Read::text || !file.overtaken_by(text)) {
            // The file still holds what was there before the user's model
            // or selection (or nothing): that is written first.
            retry_publish(file);
            fit_to_text(text);
            return false;
        }
        // The external application has written the file since: what it
        // wrote is a newer request than the user's choice.
        file.drop_pending_write();
    }
    if (read == Read::missing) {
        file.found_missing();   // the external application asks for nothing
        return false;
    }
    if (read == Read::unreadable)
        return false;
    if (exchange::same_text(text, file.guard())) {
        file.found_guard();
        fit_to_text(text);
        return false;
    }
    file.found_unknown();   // until it is accepted
    return true;
}

// --- the viewer's reports ------------------------------------------------------

void Exchange::model_loaded()
{
    owner.base_model_load();
    pseudo_ids_known = true;
    // A newer load or the unload is handled next; a session that ended
    // meanwhile publishes nothing more.
    if (!active() || interrupted())
        return;
    // The model the viewer opened: the one the exchange asked for, or one the
    // user opened meanwhile, which the external application must learn of.
    // A viewer that names no model cannot tell them apart.
    const std::u16string loaded = viewer::text_or_empty(viewer::get_loaded_ifc_path(plugin.viewer_handle));
    if (interrupted())
        return;
    const ExchangeState& now = session.state;
    const bool requested = now.loading_own_model() && (loaded.empty() || loaded == now.requested_model());
    if (!requested)
        publish_model(loaded);
    // else File.fenwa already names this model, and model_path holds it.
    // The selection of the previous model is gone with it.
    guid_file.forget();
    properties_file.reset();
    step(ExchangeStep::model_loaded);
    if (active())   // the timer may have been refused
        read_fenwa_guid();
}

void Exchange::publish_model(const std::u16string& loaded)
{
    std::u16string before = loaded;
    model_file.take_for_publish(before);
    publish_guard(model_file, before);
}

void Exchange::selection_changed()
{
    if (!active())
        return;
    // A newer report waits, the ids belong to a model that is gone, or the
    // session ended: this report has nothing left to publish.
    auto overtaken = [this] { return interrupted() || noted.waits(Event::selection); };
    const viewer::Handle viewer = plugin.viewer_handle;
    const viewer::Count count = viewer::get_selected(viewer, nullptr, 0);
    if (count == 0 || overtaken())
        return;
    memory.selection_ids.assign(count, 0);
    // The selection may have shrunk since it was counted: only what the
    // viewer filled in counts.
    const viewer::Count filled = filled_count(count, viewer::get_selected(viewer, memory.selection_ids.data(), count));
    if (filled == 0 || overtaken())
        return;
    memory.selection_ids.resize(filled);
    memory.selection_infos.assign(filled, viewer::ObjectInfo2{});
    memory.note_use(filled * sizeof(viewer::ObjectInfo2));   // the largest of a report's buffers
    viewer::get_object_info2(viewer, memory.selection_ids.data(), memory.selection_infos.data(), filled);
    if (overtaken())
        return;
    // Properties.fenwa describes the object the list names first, the only
    // one the external application can attribute it to; with no GUID at
    // all, the first selected object.
    std::optional<viewer::ObjectId> first;
    std::u16string& list = memory.selection_text;
    list.clear();
    for (viewer::Count i = 0; i < filled; ++i) {
        const viewer::ObjectInfo2& info = memory.selection_infos[i];
        if (!info.guid)
            continue;
        exchange::append_guid(list, info.guid);
        if (!first)
            first = memory.selection_ids[i];
    }
    // The viewer reports the selection of a list the exchange applied.
    const bool echo = guid_file.awaiting_echo && lines_within(list, guid_list());
    if (echo && newer_list_waits(list)) {
        guid_file.found_unknown();   // the newer list waits in the file
        return;                      // and is applied at the next poll
    }
    guid_file.awaiting_echo = false;

    guid_file.take_for_publish(list);   // `list` now holds the guard before
    publish_guard(guid_file, list);
    const viewer::ObjectId described = first.value_or(memory.selection_ids.front());
    // The apply wrote the properties of the object its list names first:
    // its echo asks for them again only when the viewer selected another first.
    if (!echo || properties_file.holds != described)
        save_propertis(described);
}

// An echo that comes only after the external application has written a newer
// list must not overwrite it. Any other report, or an echo with nothing newer
// waiting, is published as usual, so the external application learns which
// GUIDs the viewer found.
bool Exchange::newer_list_waits(const std::u16string& list)
{
    std::u16string& now = guid_file.read_buffer;
    if (read_normalised(guid_file, now) != Read::text)
        return false;
    const bool newer = !exchange::same_text(now, guid_list()) && !exchange::same_text(now, list);
    fit_to_text(now);
    return newer;
}

// --- the polls -----------------------------------------------------------------

void Exchange::poll()
{
    // A model load waits to be handled: the poll compares the files with
    // what that load leaves, so it goes behind it.
    if (model_gone()) {
        note_poll_owed();
        return;
    }
    // Switched off, this viewer takes nothing from a folder whose exchange
    // another viewer of the user holds (message 1025 reaches any of them).
    if (!active()) {
        refresh_identity();
        if (owner.exchange_claimed_elsewhere(session.folder.identity))
            return;
    }
    if (read_fenwa_file() || interrupted())
        return;
    read_fenwa_guid();
    if (interrupted())
        return;
    // The properties of a selection whose Properties.fenwa could not be
    // written: they must not stay those of an earlier object.
    if (properties_file.owed)
        save_propertis(properties_file.owed->object);
}

bool Exchange::read_fenwa_file()
{
    if (!take_in(model_file))
        return false;
    // A path is compared with the model open now; a blank file names none.
    std::u16string loaded;
    if (!model_file.read_buffer.empty()) {
        loaded = viewer::text_or_empty(viewer::get_loaded_ifc_path(plugin.viewer_handle));
        if (interrupted()) {
            // The viewer opened another model meanwhile: the poll that
            // follows takes the file again and compares it with that one.
            // A session that ended owes nothing.
            note_poll_owed();
            return false;
        }
    }
    model_file.accept_read();
    if (model_path().empty() || model_path() == loaded)
        return false;   // nothing asked for, or that model is already open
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
    step(ExchangeStep::load_asked, model_path());
    // The viewer reads the path for the whole call, while the fields may change.
    const std::u16string requested = model_path();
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
    if (!take_in(guid_file))
        return;
    guid_file.accept_read();
    if (!guid_list().empty())
        apply_guid_list();
}

void Exchange::apply_guid_list()
{
    if (!look_up_guids())
        return stop_apply();
    const std::vector<viewer::ObjectId>& ids = memory.guid_ids;
    const viewer::ObjectId first = ids.front();
    fetch_pseudo_ids_if_unknown();
    if (interrupted())
        return stop_apply();
    guid_file.awaiting_echo = true;

    const viewer::Handle viewer = plugin.viewer_handle;
    viewer::select(viewer, plugin.selected_id, false);
    if (interrupted())
        return stop_apply();
    viewer::select_many(viewer, ids.data(), static_cast<viewer::Count>(ids.size()), 2);
    if (interrupted())
        return stop_apply();
    save_propertis(first);
    if (interrupted())
        return stop_apply();
    viewer::apply_select_rules(viewer);
    if (interrupted())
        return stop_apply();
    viewer::invalidate(viewer);   // the last call: a model loaded in it comes after the apply
}

void Exchange::stop_apply()
{
    guid_file.forget();
    note_poll_owed();   // dropped when its session has ended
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
// no multi-byte character holds that byte. Each LF becomes its line's
// terminator before the viewer reads any line: a read of a line by wide
// loads just after its terminator was stored would wait for that store.
bool Exchange::look_up_guids()
{
    std::string& guids = memory.guid_list_ansi;
    platform::to_ansi(guid_list(), guids);
    memory.note_use(guids.size());   // the largest of an apply's buffers
    // An id for each line, an empty one too; until it is looked up, the
    // place of its line in `guids`.
    std::vector<viewer::ObjectId>& ids = memory.guid_ids;
    ids.clear();
    exchange::for_each_line(guids.data(), guids.data() + guids.size(), [&](char* guid, char* end) {
        *end = '\0';   // the LF, or the string's own terminator
        ids.push_back(static_cast<viewer::ObjectId>(guid - guids.data()));
    });
    for (viewer::ObjectId& id : ids) {
        id = viewer::calculate_object_id(plugin.viewer_handle, guids.data() + id);
        if (interrupted())
            return false;
    }
    return true;
}

void Exchange::save_propertis(viewer::ObjectId object)
{
    if (session.folder.path.empty())
        return;
    // The text is made before the file is opened, so that a reader never
    // finds the file emptied while the viewer is asked; it is made in working
    // memory, which a large one needs again at the next selection.
    const bool made = properties_file.owed && properties_file.owed->object == object;
    std::u16string& text = made ? properties_file.owed->text : memory.properties_text;
    if (!made) {
        properties_file.reset();
        text.clear();
        if (!append_properties(object, text))
            return;   // a model loaded meanwhile took the object with it, or the session ended
    }
    if (write_exchange_file(path_of(properties_file.name), text)) {
        properties_file.reset();
        properties_file.holds = object;
    } else if (!made) {
        // Written again at a later poll, with this text: the external
        // application may hold the file while it reads the last one.
        properties_file.owed = PropertiesFile::Owed{object, std::move(text)};
    }
}

bool Exchange::append_properties(viewer::ObjectId object, std::u16string& text)
{
    const viewer::Handle viewer = plugin.viewer_handle;
    const viewer::Count set_count = viewer::get_property_sets(viewer, object, nullptr, 0);
    if (interrupted())
        return false;
    if (set_count == 0)
        return true;
    std::vector<viewer::PropertySet> sets(set_count);
    sets.resize(filled_count(set_count, viewer::get_property_sets(viewer, object, sets.data(), set_count)));
    if (interrupted())
        return false;

    const char16_t separator = platform::decimal_separator();
    std::vector<viewer::Property>& properties = memory.property_records;
    for (const viewer::PropertySet& set : sets) {
        const viewer::PropertySetKey key{object, set.id, 0};
        const viewer::Count count = viewer::get_properties(viewer, &key, nullptr, 0);
        if (interrupted())
            return false;
        if (count == 0)
            continue;
        properties.assign(count, viewer::Property{});
        properties.resize(filled_count(count, viewer::get_properties(viewer, &key, properties.data(), count)));
        if (interrupted())
            return false;
        for (const viewer::Property& property : properties) {
            if (!text.empty())   // no line is empty: it holds at least " = "
                text += u'\n';
            exchange::append_property_line(text, property, separator);
        }
    }
    return true;
}
