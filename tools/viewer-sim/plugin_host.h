// Loads the plug-in DLL, finds its five exports by name and calls them the
// way the viewer does.
#pragma once

#include "host/viewer_records.h"

#include <windows.h>

#include <optional>
#include <string>

namespace sim {

struct PluginInfoTexts {
    std::optional<std::u16string> name, producer, www, email, description, data_dir;
};

class PluginHost {
public:
    // LoadLibraryW (unless the library is still loaded), then get_api_verion,
    // get_plugin_info and on_plugin_load. False with a reason on failure.
    bool load(const std::u16string& path, std::string& problem);
    // on_plugin_unload; FreeLibrary unless keep_library.
    void unload(bool keep_library);
    // FreeLibrary while the plug-in is loaded, as a viewer that skips on_plugin_unload.
    void free_without_unload();
    void colors_changed();
    bool plugin_loaded() const { return loaded_; }
    bool library_loaded() const { return module_ != nullptr; }

    viewer::ApiVersion reported_version{};
    PluginInfoTexts info;

private:
    HMODULE module_ = nullptr;
    bool loaded_ = false;
    void (*get_api_verion_)(const viewer::ApiVersion*, viewer::ApiVersion*) = nullptr;
    void (*get_plugin_info_)(viewer::PluginInfo*) = nullptr;
    void (*on_plugin_load_)(void*, bool, HWND) = nullptr;
    void (*on_plugin_unload_)() = nullptr;
    void (*on_gui_colors_change_)() = nullptr;
};

PluginHost& the_plugin();
// The handle the simulator gives the plug-in as its viewer handle.
viewer::Handle viewer_handle();

}  // namespace sim
