// Keeping the viewer and the external application in step through the files
// of the exchange folder: the viewer's reports publish the model and the
// selection, the polls take in what the external application wrote.
//
// Everything runs on the viewer's UI thread, but the viewer may run its
// message loop inside a call of the exchange's own into it (load_ifc,
// select_many: a progress display pumps messages), and so deliver a tick,
// message 1025 or one of its reports while an operation waits further up
// the stack. One rule covers every such ordering: only the outermost event
// works. An event that arrives while the exchange is inside one of its own
// calls is noted, and handled once the outermost event's own work is done:
// a model load first, then the selection, a poll last. Work that spans
// several viewer calls checks after each one whether a model was loaded or
// the plug-in unloaded meanwhile, and then stops asking with the old ids.
//
// The exchange's state is one ExchangeState (exchange_state.h); its files
// are one record each (exchange_file.h).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "bridge/exchange_file.h"
#include "bridge/exchange_format.h"
#include "bridge/exchange_state.h"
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
    // Tells the user's other viewers whether this one holds the exchange of
    // its folder (from now on, when `on`).
    virtual void claim_exchange(bool on) = 0;
    // Another viewer of the user holds the exchange of this folder: while
    // on, one switched on after this one; while off, any.
    virtual bool exchange_claimed_elsewhere() = 0;

protected:
    ~ExchangeOwner() = default;
};

class Exchange {
public:
    // `plugin`: the viewer's handle and pseudo-object ids. `folder`: the
    // exchange folder as chosen, empty while none is.
    Exchange(PluginBase& plugin, const std::u16string& folder, ExchangeOwner& owner);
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
    // Switches the exchange on or off at once, as the user sees it; switched
    // on, it polls.
    void toggle();
    // The plug-in is unloaded: off, nothing remembered for a next load.
    void unload();
    // Runs a call of the plug-in's own that runs a message loop (the folder
    // dialog) as an event: what arrives meanwhile waits for it.
    void run_own_call(const std::function<void()>& call);
    // An unload has arrived and waits for the event in progress.
    bool unload_noted() const { return (noted & note_ended) != 0; }

    // --- the polls' steps -----------------------------------------------------
    // True when File.fenwa named a new model and the viewer was asked to load it.
    bool read_fenwa_file();
    void read_fenwa_guid();
    void save_propertis(viewer::ObjectId object);

    const ExchangeState& state() const { return current; }
    bool active() const { return current.active(); }
    bool loading_own_model() const { return current.loading_own_model(); }
    const std::u16string& model_path() const { return model_file.guard(); }   // echo guard of File.fenwa
    const std::u16string& guid_list() const { return guid_file.guard(); }     // echo guard of GUID.fenwa

    // The files, in the order a poll takes them.
    GuardedFile model_file{exchange::model_file_name, false};
    GuardedFile guid_file{exchange::guid_file_name, true};
    PropertiesFile properties_file{exchange::properties_file_name};

private:
    // Events that arrived inside a call of the exchange's own into the
    // viewer, one bit each in `noted`.
    enum Note : unsigned {
        note_ended = 1u << 0,
        note_model_loaded = 1u << 1,
        note_selection = 1u << 2,
        note_poll = 1u << 3,         // message 1025, or a poll an interrupted one owes
        note_timer_poll = 1u << 4,   // a tick, or the toggle's poll: only while the timer polls
        note_claims = 1u << 5,       // another viewer's claim changed
    };
    // Clears `note`; true when it was set.
    bool take(Note note)
    {
        const bool was = (noted & note) != 0;
        noted &= ~note;
        return was;
    }

    // Runs `work` now as the outermost event, or notes `note` inside one.
    template <class Work>
    void event(Note note, Work&& work);
    void outermost(const std::function<void()>& work);
    void handle_noted();
    // A model was loaded or the plug-in unloaded while the exchange was
    // inside a call of its own: the ids it holds belong to the old model.
    bool model_gone() const { return (noted & (note_model_loaded | note_ended)) != 0; }

    void model_loaded();
    void selection_changed();
    void switch_over();
    void yield_if_taken();
    void poll();
    void end();

    // The only place the state changes; the timer follows it.
    void step(ExchangeStep step, std::u16string_view requested = {});
    void forget_files();

    std::u16string path_of(std::u16string_view name) const;
    // How a publish went (Written): no folder chosen counts as whole.
    Written publish(std::u16string_view name, const std::u16string& text) const;
    // Writes the file's guard, which has just taken a new text; a write that
    // fails waits for a later poll. `guard_before`: the guard's text before.
    void publish_guard(GuardedFile& file, const std::u16string& guard_before);
    void retry_publish(GuardedFile& file);
    // Notes a publish that failed with what the file holds now, for the retry.
    void note_failed_write(GuardedFile& file, Written written, const std::u16string& guard_before);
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
    // The apply was overtaken by a model load: the list is taken again by
    // the poll that follows, which applies it to the new model.
    void leave_list_to_next_poll();
    bool is_late_echo(const std::u16string& list);
    void fetch_pseudo_ids_if_unknown();
    // The viewer's ids of guid_list's lines, in working memory; false when a
    // model was loaded during the look-ups.
    bool look_up_guids();
    // The lines of Properties.fenwa for `object`, appended to `text`; false
    // when a model was loaded while the viewer was asked.
    bool append_properties(viewer::ObjectId object, std::u16string& text);

    PluginBase& plugin;
    const std::u16string& folder;
    ExchangeOwner& owner;

    ExchangeState current;
    unsigned noted = 0;   // Note bits
    // An event is being handled: whatever arrives now is noted.
    bool busy = false;
    // False until the viewer's pseudo-object ids are fetched: a plug-in loaded
    // while a model is open has not seen a model load yet.
    bool pseudo_ids_known = false;
    WorkingMemory memory;
};
