// Keeping the viewer and the external application in step through the files
// of the exchange folder: the viewer's reports publish the model and the
// selection, the polls take in what the external application wrote.
//
// Everything runs on the viewer's UI thread, but the viewer may run its
// message loop inside a call of the exchange's own into it (load_ifc,
// select_many: a progress display pumps messages), and so deliver a tick,
// message 1025, one of its reports, a click or the unload while an
// operation waits further up the stack. One rule covers every such
// ordering: only the outermost event works. An event that arrives inside a
// call of the exchange's own is noted, and handled once the outermost
// event's own work is done, in the order the events arrived, a bounded
// number of them (what is left waits for the next event).
//
// A session (on or off, over one folder) owns what the exchange remembers
// for it. The toggle, another viewer taking the folder over and the unload
// end it at once for the user (the toggle shows the switch when clicked),
// and the work in progress stops at its next check after a viewer call
// and writes nothing more; events noted before them are handled as they
// would have been at once. A folder chosen with the options button ends
// the session once the event in progress is done: everything of that event
// goes to the old folder. Work that spans several viewer calls also checks
// after each one whether a model was loaded or the plug-in unloaded
// meanwhile, and then stops asking with the old ids.
//
// The exchange's state is one ExchangeSession (exchange_state.h); its files
// are one record each (exchange_file.h).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "bridge/exchange_file.h"
#include "bridge/exchange_format.h"
#include "bridge/exchange_state.h"
#include "bridge/noted_events.h"
#include "bridge/working_memory.h"
#include "framework/file_streams.h"
#include "framework/plugin_base.h"

// What the exchange needs of the plug-in that owns it.
class ExchangeOwner {
public:
    // Switches the polling window's timer on or off; false when the system
    // would not start it (stopping always succeeds).
    virtual bool set_polling(bool enabled) = 0;
    // Shows on the ribbon whether the exchange is on.
    virtual void show_exchange(bool on) = 0;
    // The plug-in's own part of a model-loaded event, run before the exchange's.
    virtual void base_model_load() = 0;
    // The unload has been handled: nothing of the exchange waits any more,
    // and the polling window may go.
    virtual void unloaded() = 0;
    // Tells the user's other viewers that this one holds the exchange of
    // the folder of this identity from now on; 0: of none.
    virtual void claim_exchange(std::uint64_t folder) = 0;
    // Another viewer of the user holds the exchange of the folder of this
    // identity: while this one claims it, one that claimed it later; while
    // not, any.
    virtual bool exchange_claimed_elsewhere(std::uint64_t folder) = 0;

protected:
    ~ExchangeOwner() = default;
};

class Exchange {
public:
    // `plugin`: the viewer's handle and pseudo-object ids.
    Exchange(PluginBase& plugin, ExchangeOwner& owner);
    Exchange(const Exchange&) = delete;
    Exchange& operator=(const Exchange&) = delete;

    // --- events -------------------------------------------------------------
    // Each is handled at once, or noted when it arrives inside a call of the
    // exchange's own into the viewer (see above).
    void on_model_load();
    void on_selection_change();
    // Message 1025: one poll, on or off.
    void read_fenwa_data();
    // A tick of the polling timer: a poll while the timer polls.
    void on_tick();
    // Another viewer of the user changed its claim: switched on over this
    // folder after this one, it takes the exchange, and this one goes off.
    void on_claims_changed();
    // The user clicked the toggle: the button shows the switch at once;
    // switched on, the exchange polls.
    void toggle();
    // The plug-in is unloaded: off, nothing remembered for a next load.
    void unload();
    // Runs a call of the plug-in's own that runs a message loop (the folder
    // dialog) as an event: what arrives meanwhile waits for it.
    void run_own_call(const std::function<void()>& call);
    // An unload has arrived and waits for the event in progress.
    bool unload_noted() const { return noted.waits(Event::ended); }

    // --- the folder -----------------------------------------------------------
    // The folder from main.cfg, as the plug-in is loaded (empty: none chosen).
    void restore_folder(const std::u16string& folder);
    // The user chose another folder: it takes effect once the event in
    // progress is done, with a new session that keeps the guards.
    void choose_folder(const std::u16string& folder);
    // The folder in effect, and its identity.
    const ExchangeFolder& folder() const { return session.folder; }

    // --- the polls' steps -----------------------------------------------------
    // True when File.fenwa named a new model and the viewer was asked to load it.
    bool read_fenwa_file();
    void read_fenwa_guid();
    void save_propertis(viewer::ObjectId object);

    const ExchangeState& state() const { return session.state; }
    bool active() const { return session.state.active(); }
    bool loading_own_model() const { return session.state.loading_own_model(); }
    const std::u16string& model_path() const { return model_file.guard(); }   // echo guard of File.fenwa
    const std::u16string& guid_list() const { return guid_file.guard(); }     // echo guard of GUID.fenwa
    // The sessions ended since the exchange was made.
    std::uint64_t session_number() const { return session.number; }

    // The files, in the order a poll takes them; what they remember of the
    // folder belongs to the session.
    GuardedFile model_file{exchange::model_file_name, false};
    GuardedFile guid_file{exchange::guid_file_name, true};
    PropertiesFile properties_file{exchange::properties_file_name};

    // The events one outermost event handles after its own at most; what is
    // left waits for the next event. A viewer that raises an event inside
    // every call of the plug-in cannot keep it from returning.
    static constexpr int rounds_per_event = 16;

private:
    // Runs what was noted (the event just arrived among them) as the outermost event.
    void arrive(Event event);
    void handle_noted();
    void handle(const NotedEvents::Noted& noted_event);
    // The outermost event ends: a folder chosen during it takes effect.
    void event_done();
    // A model was loaded while the exchange was inside a call of its own:
    // the ids it holds belong to the old model.
    bool model_gone() const { return noted.waits(Event::model_loaded); }
    // The session ended (toggle, takeover, unload) while the work in
    // progress was inside a call of its own: it writes nothing more.
    bool session_ending() const { return noted.endings() != endings_at_work_start; }
    // The work in progress stops here.
    bool interrupted() const { return model_gone() || session_ending(); }
    void note_poll_owed() { noted.note(Event::poll_owed, session.number); }

    void model_loaded();
    void selection_changed();
    void switch_to(bool on);
    void yield_if_taken();
    void poll();
    void end();
    void show(bool on);

    // The only place the state changes; the timer and the claim follow it.
    void step(ExchangeStep step, std::u16string_view requested = {});
    // What a session that ends took with it: the guards too unless kept.
    void forget_files();
    void refresh_identity();
    void apply_folder(std::u16string folder);

    std::u16string path_of(std::u16string_view name) const;
    // True when the file holds the text now; no folder chosen counts as written.
    bool publish(std::u16string_view name, const std::u16string& text) const;
    // Writes the file's guard, which has just taken a new text; a write that
    // fails waits for a later poll. `guard_before`: the guard's text before.
    void publish_guard(GuardedFile& file, const std::u16string& guard_before);
    void retry_publish(GuardedFile& file);
    // How a read of a guarded file went.
    enum class Read { text, missing, unreadable };
    // The file as it is compared with its guard, into `text`: one mark
    // skipped, trimmed, CRs dropped where the file may hold them.
    Read read_normalised(const GuardedFile& file, std::u16string& text) const;
    // A poll's read of a guarded file into its read buffer, with a pending
    // write retried first. True when the buffer holds text that differs
    // from the guard.
    bool take_in(GuardedFile& file);
    void publish_model(const std::u16string& loaded);
    bool load_requested_model();
    void apply_guid_list();
    // The apply was overtaken: by a model load, whose session's poll then
    // takes the list again and applies it to the new model, or by the end
    // of its session, which owes nothing.
    void stop_apply();
    // The file holds a list newer than the applied one, whose echo `list` is.
    bool newer_list_waits(const std::u16string& list);
    void fetch_pseudo_ids_if_unknown();
    // The viewer's ids of guid_list's lines, in working memory; false when
    // the work was interrupted during the look-ups.
    bool look_up_guids();
    // The lines of Properties.fenwa for `object`, appended to `text`; false
    // when the work was interrupted while the viewer was asked.
    bool append_properties(viewer::ObjectId object, std::u16string& text);

    PluginBase& plugin;
    ExchangeOwner& owner;

    ExchangeSession session;
    NotedEvents noted;
    // noted.endings() when the work in progress started.
    std::uint64_t endings_at_work_start = 0;
    // A folder chosen during the event in progress.
    std::optional<std::u16string> chosen_folder;
    // An event is being handled: whatever arrives now is noted.
    bool busy = false;
    // What the toggle shows the user: at once after a click, then what the
    // exchange became.
    bool shown_on = false;
    // False until the viewer's pseudo-object ids are fetched: a plug-in loaded
    // while a model is open has not seen a model load yet.
    bool pseudo_ids_known = false;
    WorkingMemory memory;
};
