/*
 * Drives the plug-in DLL through its life in the simulator. PluginHost::load loads the library and
 * resolves the five exports into function pointers. It then calls get_api_verion, get_plugin_info
 * and on_plugin_load in that order, tracing each call. unload calls on_plugin_unload and clears
 * what the plug-in registered with the viewer. The library handle and the loaded flag are kept
 * apart, so the library can stay mapped between an unload and the next load, which then skips
 * LoadLibraryW and the export lookup.
 */
#include "tools/viewer-sim/plugin_host.h"

#include "tools/viewer-sim/call_trace.h"
#include "tools/viewer-sim/text.h"
#include "tools/viewer-sim/trace.h"
#include "tools/viewer-sim/viewer_events.h"
#include "tools/viewer-sim/viewer_model.h"

#include <cstdio>

namespace sim {

namespace {

template <class F>
bool find_export(HMODULE module, const char* name, F& target)
{
    // A missing export leaves target null and is traced as MISSING.
    FARPROC address = GetProcAddress(module, name);
    trace().line(std::string("host export ") + name + (address ? " found" : " MISSING"));
    target = reinterpret_cast<F>(reinterpret_cast<void*>(address));
    return address != nullptr;
}

// A null field becomes nullopt, so the trace can tell a null pointer from an empty text. The text
// is copied into the returned string at once.
std::optional<std::u16string> copy_text(const char16_t* text)
{
    if (!text)
        return std::nullopt;
    return std::u16string(text);
}

std::string show(const std::optional<std::u16string>& text) { return text ? quote16(text->c_str()) : "null"; }

}  // namespace

PluginHost& the_plugin()
{
    // Function-local static: one PluginHost for the process, built on first use.
    static PluginHost instance;
    return instance;
}

// The address of the simulator's viewer object serves as the handle given to the plug-in.
viewer::Handle viewer_handle() { return &the_viewer(); }

bool PluginHost::load(const std::u16string& path, std::string& problem)
{
    // A second load without an unload in between is refused, so on_plugin_load is never called
    // twice in a row.
    if (loaded_) {
        problem = "the plug-in is already loaded";
        return false;
    }
    // module_ survives unload(true), so a reload reuses the mapped library and the exports already
    // resolved.
    if (!module_) {
        module_ = LoadLibraryW(to_wide(path).c_str());
        if (!module_) {
            char buffer[32];
            std::snprintf(buffer, sizeof buffer, "%lu", GetLastError());
            trace().line("host LoadLibrary " + quote16(path.c_str()) + " FAILED (error " + buffer + ")");
            problem = "LoadLibrary failed";
            return false;
        }
        trace().line("host LoadLibrary " + quote16(path.c_str()) + " ok");
        bool all = true;
        // &= rather than && makes every export get looked up and traced, even after one is
        // missing.
        all &= find_export(module_, "get_api_verion", get_api_verion_);
        all &= find_export(module_, "get_plugin_info", get_plugin_info_);
        all &= find_export(module_, "on_plugin_load", on_plugin_load_);
        all &= find_export(module_, "on_plugin_unload", on_plugin_unload_);
        all &= find_export(module_, "on_gui_colors_change", on_gui_colors_change_);
        if (!all) {
            problem = "the plug-in lacks an export";
            // Freeing the library on a missing export leaves the host as it was before load was
            // called.
            FreeLibrary(module_);
            module_ = nullptr;
            return false;
        }
    } else {
        trace().line("host library still loaded");
    }

    const viewer::ApiVersion viewer_version = the_viewer().version;
    // A plug-in that never writes its version shows up in the trace as plugin=-1.-1.
    viewer::ApiVersion plugin_version{-1, -1};   // shows whether the plug-in wrote it
    trace().line("host get_api_verion(viewer=" + std::to_string(viewer_version.major) + "." +
                 std::to_string(viewer_version.minor) + ")");
    {
        TraceNesting nesting;
        get_api_verion_(&viewer_version, &plugin_version);
    }
    reported_version = plugin_version;
    trace().line("host get_api_verion -> plugin=" + std::to_string(plugin_version.major) + "." +
                 std::to_string(plugin_version.minor));

    // Zero-initialised, so every field the plug-in leaves unset reads as null.
    viewer::PluginInfo raw{};
    trace().line("host get_plugin_info()");
    {
        TraceNesting nesting;
        get_plugin_info_(&raw);
    }
    info = {copy_text(raw.name), copy_text(raw.producer), copy_text(raw.www),
            copy_text(raw.email), copy_text(raw.description), copy_text(raw.data_dir)};
    trace().line("host get_plugin_info -> name=" + show(info.name) + " producer=" + show(info.producer) +
                 " www=" + show(info.www) + " email=" + show(info.email) + " description=" +
                 show(info.description) + " data_dir=" + show(info.data_dir));

    set_expected_handle(viewer_handle());
    trace().line("host on_plugin_load(viewer, false, main window)");
    // loaded_ is set before on_plugin_load, so plugin_loaded() already reports true while the
    // plug-in runs its load code.
    loaded_ = true;
    {
        TraceNesting nesting;
        on_plugin_load_(viewer_handle(), false, main_window());
    }
    trace().line("host on_plugin_load done");
    return true;
}

void PluginHost::unload(bool keep_library)
{
    if (loaded_) {
        trace().line("host on_plugin_unload()");
        // loaded_ turns false only after on_plugin_unload has returned.
        TraceNesting nesting;
        on_plugin_unload_();
        loaded_ = false;
    }
    // The viewer forgets what the plug-in registered: its callbacks and ribbon.
    Viewer& v = the_viewer();
    // These viewer lists are cleared even when the plug-in is not loaded, which
    // free_without_unload relies on.
    v.registrations.clear();
    v.groups.clear();
    v.buttons.clear();
    v.texts.clear();
    if (module_ && !keep_library) {
        FreeLibrary(module_);
        module_ = nullptr;
        trace().line("host FreeLibrary");
    }
}

void PluginHost::free_without_unload()
{
    trace().line("host FreeLibrary without on_plugin_unload");
    // Clearing loaded_ first makes unload skip on_plugin_unload while still clearing the viewer's
    // registrations and freeing the library.
    loaded_ = false;
    unload(false);
}

// Call this only while the library is loaded, because on_gui_colors_change_ is null before load
// succeeds.
void PluginHost::colors_changed()
{
    trace().line("host on_gui_colors_change()");
    TraceNesting nesting;
    on_gui_colors_change_();
}

}  // namespace sim
