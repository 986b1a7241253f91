// The bridge to the external application Fenwa: a ribbon group with an
// exchange on/off toggle and an options button choosing the exchange folder,
// and the two-way synchronisation of model and selection through the files
// of that folder.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/exchange_file_state.h"
#include "bridge/exchange_scratch.h"
#include "framework/plugin_base.h"

class Tfrm_fenwa;

// The one polling window, from on_plugin_load to on_plugin_unload: a view of
// the window that the plug-in object owns.
extern Tfrm_fenwa* frm_fenwa;

class Plugin : public PluginBase {
public:
    explicit Plugin(platform::ModuleHandle instance);
    ~Plugin() override;

    void get_plugin_info(viewer::PluginInfo* info) override;
    void on_plugin_load(viewer::Handle viewer, platform::WindowHandle main_window) override;
    void on_plugin_unload() override;
    void on_gui_colors_change() override;
    void on_model_load() override;
    void on_selection_change() override;
    void on_button_click(int button_id) override;

    std::u16string get_cfg_file() const;

    // One poll: the model path first, the GUID list when no load was asked for.
    void read_fenwa_data();
    // True when File.fenwa named a new model and the viewer was asked to load it.
    bool read_fenwa_file();
    void read_fenwa_guid();
    void save_propertis(viewer::ObjectId object);

    bool active = false;             // the exchange is switched on
    int btn_on_id = 0;
    int btn_options_id = 0;
    int group_id = 0;
    bool loading_own_model = false;  // the viewer loads a model the plug-in asked for
    std::u16string exchange_dir;     // as the folder dialog returned it
    std::u16string model_path;       // echo guard of File.fenwa
    std::u16string guid_list;        // echo guard of GUID.fenwa

private:
    class ExchangeEvent;   // one event of the exchange, from the viewer's message loop

    void set_options_texts();
    void toggle_exchange();
    void choose_exchange_folder();
    void save_exchange_folder() const;
    void set_timer(bool enabled);
    void close_polling_window();
    // Back to the state of a plug-in just loaded: off, guards and flags cleared.
    void end_exchange();
    // The poll of read_fenwa_data, for an event that is already counted.
    void poll();
    bool has_exchange_folder() const { return !exchange_dir.empty(); }
    std::u16string exchange_file(std::u16string_view name) const;
    // How a publish went: whole (or no folder chosen), not at all (the file
    // could not be opened and is as it was), or cut (opened, and so emptied,
    // then a write or the close failed).
    enum class Written { whole, not_at_all, cut };
    // Writes an exchange file whole.
    Written publish(std::u16string_view name, const std::u16string& text) const;
    // Writes File.fenwa or GUID.fenwa with its guard's new text; a write
    // that fails waits for a later poll. `guard_before`: the guard's text
    // before it took the new one.
    void publish_guard(std::u16string_view name, const std::u16string& guard, const std::u16string& guard_before,
                       ExchangeFileState& state);
    void retry_publish(std::u16string_view name, const std::u16string& guard, ExchangeFileState& state);
    // Notes a publish that failed with what the file holds now, for the retry.
    void note_failed_write(std::u16string_view name, Written written, const std::u16string& guard_before,
                           ExchangeFileState& state);
    // Reads an exchange file, one mark skipped; false when it cannot be opened
    // or a read of it fails.
    bool read_exchange(std::u16string_view name, std::u16string& text) const;
    // File.fenwa or GUID.fenwa as it is compared with its guard: trimmed, and
    // GUID.fenwa free of CRs.
    bool read_normalised(std::u16string_view name, std::u16string& text) const;
    void publish_model(const std::u16string& loaded);
    bool load_requested_model();
    bool is_late_echo(const std::u16string& list);
    void fetch_pseudo_ids_if_unknown();
    // The viewer's ids of guid_list's lines, in the event's scratch memory.
    const std::vector<viewer::ObjectId>& look_up_guids();

    std::unique_ptr<Tfrm_fenwa> polling_window;

    // What the plug-in knows of File.fenwa and GUID.fenwa beyond the guards,
    // and a publish of either that could not be written.
    ExchangeFileState model_file;
    ExchangeFileState guid_file;
    // The object whose Properties.fenwa could not be written whole: written
    // again at the next poll that requests no load.
    std::optional<viewer::ObjectId> properties_pending;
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
    // The plug-in is applying a list: the viewer may raise a model-loaded
    // event from its message loop inside select_many, whose own apply must
    // wait for the next poll.
    bool applying_selection = false;
    // False until the viewer's pseudo-object ids are fetched: a plug-in loaded
    // while a model is open has not seen a model load yet.
    bool pseudo_ids_known = false;

    // Events in progress: more than one while the viewer's message loop runs
    // inside a call of the plug-in's own into the viewer.
    int event_depth = 0;
    // The working memory of the outermost event; a nested one brings its own.
    ExchangeScratch kept_scratch;
    ExchangeScratch* scratch = &kept_scratch;
};
