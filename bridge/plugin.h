// The bridge to the external application Fenwa: a ribbon group with an
// exchange on/off toggle and an options button choosing the exchange folder,
// and the two-way synchronisation of model and selection through the files
// of that folder.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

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
    void set_options_texts();
    void toggle_exchange();
    void choose_exchange_folder();
    void save_exchange_folder() const;
    void set_timer(bool enabled);
    void close_polling_window();
    // Back to the state of a plug-in just loaded: off, guards and flags cleared.
    void end_exchange();
    bool has_exchange_folder() const { return !exchange_dir.empty(); }
    std::u16string exchange_file(std::u16string_view name) const;
    // Writes an exchange file whole; false only when a folder is chosen and
    // the write failed.
    bool publish(std::u16string_view name, const std::u16string& text) const;
    // Reads an exchange file, one mark skipped; false when it cannot be opened.
    bool read_exchange(std::u16string_view name, std::u16string& text) const;
    bool load_requested_model();
    bool is_late_echo(const std::u16string& list);
    void fetch_pseudo_ids_if_unknown();
    // The viewer's ids of guid_list's lines, in guid_ids.
    const std::vector<viewer::ObjectId>& look_up_guids();
    void give_back_scratch_memory();

    std::unique_ptr<Tfrm_fenwa> polling_window;

    // A publish of File.fenwa or GUID.fenwa that could not be written: it is
    // written at the next poll, before that file is read, so that the old
    // content never undoes the user's model or selection.
    bool model_publish_pending = false;
    bool guid_publish_pending = false;
    // guid_list holds a list applied from GUID.fenwa whose selection the
    // viewer has not reported yet: a report that comes after the external
    // application wrote a newer list must not overwrite that list.
    bool awaiting_echo = false;
    // The viewer may run its message loop inside these calls, and so a poll.
    bool inside_own_load = false;
    bool applying_selection = false;
    // False until the viewer's pseudo-object ids are fetched: a plug-in loaded
    // while a model is open has not seen a model load yet.
    bool pseudo_ids_known = false;

    // Scratch memory reused from one event to the next, so that polling or
    // publishing a large list does not fault in fresh pages each time; given
    // back after a huge one. Only the UI thread uses them, and never across a
    // call into the viewer that could start another poll.
    // What a poll read from GUID.fenwa. It stays as large as that file while
    // a huge list stays there: every poll reads the file whole again.
    std::u16string poll_text;
    std::u16string model_poll_text;   // what a poll read from File.fenwa
    // The GUID list of a selection report, built where the guard before the
    // last one lay: the two swap at each publish.
    std::u16string selection_text;
    std::string guid_list_ansi;
    std::vector<viewer::ObjectId> selection_ids;
    std::vector<viewer::ObjectInfo2> selection_infos;
    std::vector<viewer::Property> property_records;
    // The ids of an applied list. The viewer reads them during select_many,
    // which may start a poll; that poll returns at once (applying_selection),
    // so nothing writes them while the viewer reads.
    std::vector<viewer::ObjectId> guid_ids;
};
