// The DLL's outer shell: the entry routine, the five exports and the seven
// callbacks handed to the viewer. Each forwards to the one plug-in object.
#pragma once

#include "framework/plugin_base.h"
#include "host/viewer_records.h"
#include "platform/linkage.h"
#include "platform/platform.h"

// The one plug-in object, from process attach to process detach.
extern PluginBase* plugin;

namespace dll {
enum Reason : unsigned long { process_detach = 0, process_attach = 1, thread_attach = 2, thread_detach = 3 };
// What the platform's entry routine (DllMain, or the load hooks) runs.
// `reserved` as DllMain receives it: at process detach, set when the process
// exits and null when the library is freed.
int dll_main(platform::ModuleHandle instance, unsigned long reason, void* reserved);
}  // namespace dll

FENWA_EXPORT void get_api_verion(const viewer::ApiVersion* viewer_version, viewer::ApiVersion* plugin_version);
FENWA_EXPORT void get_plugin_info(viewer::PluginInfo* info);
FENWA_EXPORT void on_plugin_load(viewer::Handle viewer, bool unused, platform::WindowHandle main_window);
FENWA_EXPORT void on_plugin_unload();
FENWA_EXPORT void on_gui_colors_change();

namespace dll {
void button_click();
void measure_change();
void model_load();
void selection_change();
void draw();
void context_menu();
void tab_change();
}  // namespace dll
