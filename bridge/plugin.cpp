#include "bridge/plugin.h"

#include "bridge/exchange_format.h"
#include "bridge/gui_fenwa.h"
#include "bridge/ribbon_texts.h"
#include "framework/file_streams.h"
#include "host/viewer_functions.h"

Tfrm_fenwa* frm_fenwa = nullptr;

Plugin::Plugin(platform::ModuleHandle instance) : PluginBase(instance) {}

// On Windows the object goes at the detach of a FreeLibrary, after the
// unload: a window still there holds the library loaded, so there is none
// then. A window left by a host that never unloaded goes with the object.
Plugin::~Plugin()
{
    close_polling_window();
}

void Plugin::get_plugin_info(viewer::PluginInfo* info)
{
    info->name = u"Fenwa plugin";
    info->producer = u"Morvik sprl";
    info->www = u"";
    info->email = u"support@morvik.be";
    info->description = u"Fenwa";
    info->data_dir = plugin_dir.c_str();
}

void Plugin::on_plugin_load(viewer::Handle viewer, platform::WindowHandle main_window)
{
    PluginBase::on_plugin_load(viewer, main_window);
    auto v = viewer_handle;

    group_id = viewer::create_group(v, 0, u"Fenwa");

    btn_on_id = viewer::create_button(v, group_id, button_callback);
    viewer::set_button_text(v, btn_on_id, ribbon::text(v, "btn_on"), ribbon::text(v, "btn_on.hint"));
    viewer::set_button_image(v, btn_on_id, get_file(u"btn_on.png").c_str());
    viewer::set_button_small_image(v, btn_on_id, get_file(u"btn_on_small.png").c_str());

    btn_options_id = viewer::create_button(v, group_id, button_callback);
    viewer::set_button_text(v, btn_options_id, ribbon::text(v, "btn_options"), ribbon::text(v, "btn_options.hint"));
    viewer::set_button_image(v, btn_options_id, get_file(u"btn_options.png").c_str());
    viewer::set_button_small_image(v, btn_options_id, get_file(u"btn_options_small.png").c_str());

    // No main.cfg means that no folder has been chosen yet. The plug-in
    // writes the folder exactly as picked; a mark, line ends or blanks
    // around it come from another program (an editor) and are dropped.
    exchange_dir.clear();
    if (InFile cfg(get_cfg_file(), std::nothrow); cfg.is_open()) {
        cfg >> exchange_dir;
        if (cfg.failed())
            exchange_dir.clear();   // a path cut short by a read error names another folder
        exchange::normalise_config_folder(exchange_dir);
    }
    if (!exchange_dir.empty())
        set_options_texts();

    // Loaded again without an unload between (the viewer freed the library
    // while its window kept it loaded): the earlier session ends first, and
    // its window goes with it.
    if (polling_window)
        exchange.unload();
    exchange.restore_folder(exchange_dir);
    polling_window = std::make_unique<Tfrm_fenwa>(this);
    frm_fenwa = polling_window.get();
}

void Plugin::on_plugin_unload()
{
    // A plug-in loaded again into the same process starts switched off, as
    // at viewer start, with nothing remembered from the earlier session.
    // Inside a call of the exchange's own into the viewer, the unload waits
    // for that call to return, and the window with it.
    exchange.unload();
}

void Plugin::unloaded()
{
    close_polling_window();
}

void Plugin::close_polling_window()
{
    frm_fenwa = nullptr;
    polling_window.reset();
}

void Plugin::on_gui_colors_change()
{
    PluginBase::on_gui_colors_change();
    if (frm_fenwa)
        frm_fenwa->update_gui_colors();
}

void Plugin::on_button_click(int button_id)
{
    if (button_id == btn_on_id) {
        exchange.toggle();
    } else if (button_id == btn_options_id) {
        choose_exchange_folder();
    }
}

std::u16string Plugin::get_cfg_file() const
{
    return user_data_dir + u"main.cfg";
}

void Plugin::show_exchange(bool on)
{
    viewer::set_button_down(viewer_handle, btn_on_id, on);
}

void Plugin::on_model_load()
{
    exchange.on_model_load();
}

void Plugin::base_model_load()
{
    PluginBase::on_model_load();
}

void Plugin::on_selection_change()
{
    exchange.on_selection_change();
}

void Plugin::choose_exchange_folder()
{
    if (!frm_fenwa)
        return;
    // The dialog runs a message loop: what arrives meanwhile (a tick, message
    // 1025, the unload) waits until the choice is made, so the window and
    // the folder stay as they are while the dialog is open.
    exchange.run_own_call([this] {
        frm_fenwa->open_dialog.file_name = exchange_dir;
        if (!frm_fenwa->open_dialog.execute())
            return;
        exchange_dir = frm_fenwa->open_dialog.file_name;
        if (!exchange.unload_noted())   // the viewer is done with the ribbon
            set_options_texts();
        save_exchange_folder();
        // The exchange moves to it once the event in progress is done.
        exchange.choose_folder(exchange_dir);
    });
}

void Plugin::save_exchange_folder() const
{
    // On any failure the new folder is used until the viewer closes; nothing to tell.
    platform::create_folders(user_data_dir);
    write_whole_file(get_cfg_file(), exchange_dir);
}

void Plugin::set_options_texts()
{
    // Any separator between the hint and the path comes from the language text.
    const std::u16string hint = viewer::text_or_empty(ribbon::text(viewer_handle, "btn_options.hint")) + exchange_dir;
    viewer::set_button_text(viewer_handle, btn_options_id, ribbon::text(viewer_handle, "btn_options"), hint.c_str());
}

void Plugin::claim_exchange(std::uint64_t folder)
{
    // No folder chosen (0): nothing is read or written, and nothing to hold.
    claim = folder != 0 ? platform::ExchangeClaim{folder, platform::shared_clock_ms(), 0} : platform::ExchangeClaim{};
    if (frm_fenwa)
        claim = frm_fenwa->set_claim(claim);
}

bool Plugin::exchange_claimed_elsewhere(std::uint64_t folder)
{
    if (!frm_fenwa || folder == 0)
        return false;
    const bool on = claim.folder != 0;
    for (const platform::ExchangeClaim& other : frm_fenwa->other_claims()) {
        if (other.folder != folder)
            continue;
        // The viewer switched on last holds it; the clock's tie goes to the larger window.
        const bool later = other.since > claim.since || (other.since == claim.since && other.window > claim.window);
        if (!on || later)
            return true;
    }
    return false;
}

bool Plugin::set_polling(bool enabled)
{
    // Without the polling window (the system refused it at load) nothing
    // the external application writes would be read, neither at a tick nor
    // at message 1025: the timer cannot start.
    if (!frm_fenwa)
        return !enabled;
    return frm_fenwa->timer.set_enabled(enabled);
}
