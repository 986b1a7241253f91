#include "dll/entry.h"

#include "bridge/plugin.h"
#include "framework/event_boundary.h"
#include "host/viewer_functions.h"

PluginBase* plugin = nullptr;

namespace dll {

// Runs under the system's loader lock: nothing here may reach the shell, the
// registry, the window manager or COM, which can load other DLLs or wait on
// another thread. The attach fills the function table and builds the object
// with kernel look-ups only; everything else waits for on_plugin_load.
int dll_main(platform::ModuleHandle instance, unsigned long reason, void* reserved)
{
    if (reason == process_attach) {
        viewer::load_viewer_functions();
        try {
            plugin = new Plugin(instance);
        } catch (...) {
            // Without its object the plug-in cannot serve a single call:
            // refuse the load rather than hand the viewer a broken DLL.
            plugin = nullptr;
            return 0;
        }
    } else if (reason == process_detach) {
        // Process exit (reserved set): the other threads are gone and the
        // system reclaims everything, so nothing is freed and nothing called.
        if (reserved)
            return 1;
        // FreeLibrary: the object goes, and with it a polling window left by
        // a viewer that skipped on_plugin_unload, whose procedure would
        // otherwise lie in freed code.
        if (plugin) {
            guarded([] { delete plugin; });
            plugin = nullptr;
        }
    }
    return 1;
}

void button_click()
{
    guarded([] { plugin->on_button_click(viewer::clicked_button(plugin->viewer_handle)); });
}

void measure_change() { guarded([] { plugin->on_measure_change(); }); }
void model_load() { guarded([] { plugin->on_model_load(); }); }
void selection_change() { guarded([] { plugin->on_selection_change(); }); }
void draw() { guarded([] { plugin->on_draw(); }); }
void context_menu() { guarded([] { plugin->on_context_menu(); }); }
void tab_change() { guarded([] { plugin->on_tab_change(); }); }

}  // namespace dll

void get_api_verion(const viewer::ApiVersion* viewer_version, viewer::ApiVersion* plugin_version)
{
    // Filled before the object is asked, which does nothing with it here.
    plugin_version->major = 5;
    plugin_version->minor = 9;
    guarded([&] { plugin->on_get_api_verion(viewer_version); });
}

void get_plugin_info(viewer::PluginInfo* info)
{
    guarded([&] { plugin->get_plugin_info(info); });
}

void on_plugin_load(viewer::Handle viewer, bool, platform::WindowHandle main_window)
{
    guarded([&] {
        plugin->button_callback = dll::button_click;
        viewer::on_measure_change(viewer, dll::measure_change);
        viewer::on_model_load(viewer, dll::model_load);
        viewer::on_selection_change(viewer, dll::selection_change);
        viewer::on_draw(viewer, dll::draw);
        viewer::on_context_menu(viewer, dll::context_menu);
        viewer::on_tab_change(viewer, dll::tab_change);
        plugin->on_plugin_load(viewer, main_window);
    });
}

void on_plugin_unload()
{
    guarded([] { plugin->on_plugin_unload(); });
}

void on_gui_colors_change()
{
    guarded([] { plugin->on_gui_colors_change(); });
}
