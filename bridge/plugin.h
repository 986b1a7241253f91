// The bridge to the external application Fenwa: a ribbon group with an
// exchange on/off toggle and an options button choosing the exchange folder,
// the polling window, and the exchange that keeps model and selection in
// step through the files of that folder (exchange.h).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "bridge/exchange.h"
#include "framework/plugin_base.h"

class Tfrm_fenwa;

// The one polling window, from on_plugin_load to on_plugin_unload: a view of
// the window that the plug-in object owns.
extern Tfrm_fenwa* frm_fenwa;

class Plugin : public PluginBase, private ExchangeOwner {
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

    int btn_on_id = 0;
    int btn_options_id = 0;
    int group_id = 0;
    std::u16string exchange_dir;     // as the folder dialog returned it

    // The synchronisation through the files of exchange_dir.
    Exchange exchange{*this, *this};

private:
    void set_options_texts();
    void choose_exchange_folder();
    void save_exchange_folder() const;
    bool set_polling(bool enabled) override;
    void show_exchange(bool on) override;
    void base_model_load() override;
    void unloaded() override;
    void claim_exchange(std::uint64_t folder) override;
    bool exchange_claimed_elsewhere(std::uint64_t folder) override;
    void close_polling_window();

    std::unique_ptr<Tfrm_fenwa> polling_window;
    // What this viewer shows the others: the exchange folder it holds, and since when.
    platform::ExchangeClaim claim;
};
