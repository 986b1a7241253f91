// Keeping the viewer and the external application in step through the files
// of the exchange folder: the viewer's reports publish the model and the
// selection, the polls take in what the external application wrote.
//
// The exchange's state is one ExchangeState (exchange_state.h); its files
// are one record each (exchange_file.h). Everything runs on the viewer's UI
// thread, but the viewer may run its message loop inside a call of the
// exchange's own into it, and so start an event inside an event
// (exchange_event.h).
#pragma once

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "bridge/exchange_file.h"
#include "bridge/exchange_format.h"
#include "bridge/exchange_scratch.h"
#include "bridge/exchange_state.h"
#include "framework/plugin_base.h"

// What the exchange needs of the plug-in that owns it.
class PollingTimer {
public:
    // Switches the polling window's timer on or off.
    virtual void set_polling(bool enabled) = 0;

protected:
    ~PollingTimer() = default;
};

class Exchange {
public:
    // `plugin`: the viewer's handle and pseudo-object ids. `folder`: the
    // exchange folder as chosen, empty while none is.
    Exchange(PluginBase& plugin, const std::u16string& folder, PollingTimer& timer);
    Exchange(const Exchange&) = delete;
    Exchange& operator=(const Exchange&) = delete;

    // --- the viewer's reports and the ribbon --------------------------------
    // `base_part`: the plug-in's own handling, run first, inside the event.
    void on_model_load(const std::function<void()>& base_part);
    void on_selection_change();
    // Switches the exchange on or off, after `show` has shown the new state;
    // switched on, it polls at once.
    void toggle(const std::function<void(bool on)>& show);
    // The plug-in is unloaded: off, and nothing remembered for a next load.
    void unload();

    // --- the polls --------------------------------------------------------
    // One poll: the model path first, the GUID list when no load was asked for.
    void read_fenwa_data();
    // True when File.fenwa named a new model and the viewer was asked to load it.
    bool read_fenwa_file();
    void read_fenwa_guid();
    void save_propertis(viewer::ObjectId object);

    ExchangeState state() const { return current; }
    bool active() const { return is_active(current); }
    bool loading_own_model() const { return is_loading_own_model(current); }
    const std::u16string& model_path() const { return model_file.guard; }   // echo guard of File.fenwa
    const std::u16string& guid_list() const { return guid_file.guard; }     // echo guard of GUID.fenwa

    // The files, in the order a poll takes them.
    GuardedFile model_file{exchange::model_file_name, false, &ExchangeScratch::model_poll_text};
    GuardedFile guid_file{exchange::guid_file_name, true, &ExchangeScratch::poll_text};
    PropertiesFile properties_file{exchange::properties_file_name};

private:
    // Every file both sides write: what a new session forgets and the end resets.
    const std::array<GuardedFile*, 2> guarded_files{&model_file, &guid_file};

    class Event;   // exchange_event.h

    // The only place the state changes; the timer follows it.
    void step(ExchangeStep step);
    // Back to the state of a plug-in just loaded: off, every file forgotten.
    void end();
    // A new session of the exchange: what the files held and what was owed
    // to them belongs to the one before.
    void forget_files();
    // The poll of read_fenwa_data, for an event that is already counted.
    void poll();

    std::u16string path_of(std::u16string_view name) const;
    // How a publish went: whole (or no folder chosen), not at all (the file
    // could not be opened and is as it was), or cut (opened, and so emptied,
    // then a write or the close failed).
    enum class Written { whole, not_at_all, cut };
    Written publish(std::u16string_view name, const std::u16string& text) const;
    // Writes the file's guard, which has just taken a new text; a write that
    // fails waits for a later poll. `guard_before`: the guard's text before.
    void publish_guard(GuardedFile& file, const std::u16string& guard_before);
    void retry_publish(GuardedFile& file);
    // Notes a publish that failed with what the file holds now, for the retry.
    void note_failed_write(GuardedFile& file, Written written, const std::u16string& guard_before);
    // The file as it is compared with its guard, into the event's read
    // buffer: one mark skipped, trimmed, CRs dropped where the file may hold
    // them. False when it cannot be opened or a read of it fails.
    bool read_normalised(const GuardedFile& file, std::u16string& text) const;
    // A poll's read of a guarded file, with a pending write retried first.
    // Returns the file's text, or null when there is nothing new to take.
    std::u16string* take_in(GuardedFile& file);
    void publish_model(const std::u16string& loaded);
    bool load_requested_model();
    bool is_late_echo(const std::u16string& list);
    void fetch_pseudo_ids_if_unknown();
    // The viewer's ids of guid_list's lines, in the event's scratch memory.
    const std::vector<viewer::ObjectId>& look_up_guids();

    PluginBase& plugin;
    const std::u16string& folder;
    PollingTimer& timer;

    ExchangeState current = ExchangeState::off;
    // The path last handed to load_ifc: a model-loaded event that names
    // another model is the user's own load, not the one asked for.
    std::u16string requested_model;
    // guid_list holds a list applied from GUID.fenwa whose selection the
    // viewer has not reported yet: a report that comes after the external
    // application wrote a newer list must not overwrite that list.
    bool awaiting_echo = false;
    // Selection reports begun, so that a report can tell that a newer one
    // ran inside its calls into the viewer.
    unsigned selection_reports = 0;
    // False until the viewer's pseudo-object ids are fetched: a plug-in loaded
    // while a model is open has not seen a model load yet.
    bool pseudo_ids_known = false;

    // --- calls of the exchange's own into the viewer in progress ----------
    // Events in progress: more than one while the viewer's message loop runs
    // inside a call of the exchange's own into the viewer.
    int event_depth = 0;
    // The exchange is applying a list: the viewer may raise a model-loaded
    // event from its message loop inside select_many, whose own apply must
    // wait for the next poll.
    bool applying_list = false;
    // The working memory of the outermost event; a nested one brings its own.
    ExchangeScratch kept_scratch;
    ExchangeScratch* scratch = &kept_scratch;
};
