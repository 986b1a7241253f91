#include "framework/plugin_base.h"

#include "framework/paths.h"
#include "host/viewer_functions.h"

namespace {

// Used when the system cannot name the DLL, so that every folder still
// ends with exactly one backslash.
constexpr char16_t fallback_dll_name[] = u"plugin.dll";

std::u16string dll_name_or_fallback(platform::ModuleHandle instance)
{
    std::u16string name = get_dll_name(instance);
    return name.empty() ? std::u16string(fallback_dll_name) : name;
}

std::u16string cut_at_last_x64(std::u16string folder)
{
    auto x64 = folder.rfind(u"_x64");
    if (x64 != std::u16string::npos)
        folder.erase(x64);
    return folder;
}

}  // namespace

// Runs at process attach, under the system's loader lock: the module's file
// name is all it asks the system for.
PluginBase::PluginBase(platform::ModuleHandle instance) : instance(instance)
{
    // Built with this class's own data-folder rule: a derived override of
    // get_data_dir_name does not take part while the base is constructed.
    plugin_dir = cut_at_last_x64(get_dll_path(instance)) + u'\\' + data_dir_name_of_base() + u'\\';
}

PluginBase::~PluginBase() = default;

void PluginBase::on_get_api_verion(const viewer::ApiVersion*) {}

void PluginBase::get_plugin_info(viewer::PluginInfo* info)
{
    info->name = u"Plug-in template";
    info->producer = u"Plug-in template maker";
    info->www = u"";
    info->email = u"plugins@example.com";
    info->description = u"Plug-in template";
    info->data_dir = plugin_dir.c_str();
}

void PluginBase::on_plugin_load(viewer::Handle viewer, platform::WindowHandle main_window)
{
    viewer_handle = viewer;
    parent_window = main_window;
    find_app_data_folders();
    touch_mode = viewer::is_touch_mode(viewer_handle);
    set_language();
}

void PluginBase::on_plugin_unload() {}

void PluginBase::on_gui_colors_change()
{
    touch_mode = viewer::is_touch_mode(viewer_handle);
}

void PluginBase::on_measure_change() {}

void PluginBase::on_model_load()
{
    all_objects_id = viewer::get_all_objects_id(viewer_handle);
    selected_id = viewer::get_selected_id(viewer_handle);
}

void PluginBase::on_selection_change() {}
// cppcheck-suppress unusedFunction ; for plug-ins on this base that register the hover event, which this DLL does not
void PluginBase::on_hover() {}
void PluginBase::on_draw() {}
void PluginBase::on_context_menu() {}
void PluginBase::on_tab_change() {}
void PluginBase::on_button_click(int) {}
// cppcheck-suppress unusedFunction ; for plug-ins on this base that register drawn-object clicks; this DLL does not
void PluginBase::on_draw_object_click(unsigned int) {}
// cppcheck-suppress unusedFunction ; for plug-ins on this base that register gallery items; this DLL does not
void PluginBase::on_gallery_item_context_menu(int) {}

// cppcheck-suppress unusedFunction ; for plug-ins on this base; the construction uses the base's own rule, no caller here
std::u16string PluginBase::get_data_dir_name()
{
    return data_dir_name_of_base();
}

// The shell's folder look-up reads the registry and may load other DLLs: it
// cannot run under the loader lock at process attach, so the folders are
// found here, before a derived plug-in's own part of the load uses them.
void PluginBase::find_app_data_folders()
{
    const std::u16string relative = u"BIM Vision\\plugins\\" + short_name();
    user_data_dir = get_appdata_path(true) + u'\\' + relative + u'\\';
    common_data_dir = get_appdata_path(false) + u'\\' + relative + u'\\';
}

std::u16string PluginBase::data_dir_name_of_base() const
{
    return short_name() + u"_data";
}

std::u16string PluginBase::short_name() const
{
    return without_extension(dll_name_or_fallback(instance));
}

void PluginBase::set_language()
{
    const std::u16string code = viewer::text_or_empty(viewer::get_language(viewer_handle));
    const std::u16string path = plugin_dir + u"lang." + code;
    if (viewer::load_texts(viewer_handle, path.c_str()))
        return;
    const std::u16string fallback = plugin_dir + u"lang.en";
    viewer::load_texts(viewer_handle, fallback.c_str());
}

std::u16string PluginBase::get_file(const char16_t* name) const
{
    return name ? plugin_dir + name : plugin_dir;
}

viewer::Text PluginBase::get_text(viewer::Text8 key) const
{
    return viewer::get_text(viewer_handle, key);
}
