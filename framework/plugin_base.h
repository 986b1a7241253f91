// The reusable base of a viewer plug-in: its folders, the viewer handle and
// main window, language texts, the pseudo-object ids, and a default handler
// for every viewer event. The virtual operations below are the dispatch
// interface the DLL's exports and callbacks call, in virtual-table order.
#pragma once

#include <string>

#include "host/viewer_records.h"
#include "platform/platform.h"

class PluginBase {
public:
    explicit PluginBase(platform::ModuleHandle instance);
    PluginBase(const PluginBase&) = delete;
    PluginBase& operator=(const PluginBase&) = delete;

    virtual ~PluginBase();
    virtual void on_get_api_verion(const viewer::ApiVersion* viewer_version);
    virtual void get_plugin_info(viewer::PluginInfo* info);
    virtual void on_plugin_load(viewer::Handle viewer, platform::WindowHandle main_window);
    virtual void on_plugin_unload();
    virtual void on_gui_colors_change();
    virtual void on_measure_change();
    virtual void on_model_load();
    virtual void on_selection_change();
    virtual void on_hover();
    virtual void on_draw();
    virtual void on_context_menu();
    virtual void on_tab_change();
    virtual void on_button_click(int button_id);
    virtual void on_draw_object_click(unsigned int draw_id);
    virtual void on_gallery_item_context_menu(int item);
    virtual std::u16string get_data_dir_name();

    // Loads the language texts for the viewer's language, English as fallback.
    void set_language();
    // `plugin_dir` followed directly by `name`; `plugin_dir` alone for null.
    std::u16string get_file(const char16_t* name) const;
    // The viewer's text for `key`; it belongs to the viewer.
    viewer::Text get_text(viewer::Text8 key) const;

    const platform::ModuleHandle instance;
    viewer::Callback button_callback = nullptr;   // set by the on_plugin_load export
    viewer::Handle viewer_handle = nullptr;
    platform::WindowHandle parent_window = nullptr;
    std::u16string plugin_dir;        // data folder beside the DLL, ends with '\'; set at construction
    // The application-data folders, each ending with '\': empty until
    // on_plugin_load finds them (the base's part, before a derived plug-in's).
    std::u16string user_data_dir;     // per-user folder
    std::u16string common_data_dir;   // all-users folder; for plug-ins on this base, unread here
    viewer::ObjectId all_objects_id = 0;   // 0 until the first model load; for plug-ins on this base, unread here
    viewer::ObjectId selected_id = 0;      // 0 until the first model load
    bool touch_mode = false;   // for plug-ins on this base that adapt to touch mode; unread here

private:
    void find_app_data_folders();
    std::u16string data_dir_name_of_base() const;
    std::u16string short_name() const;
};
