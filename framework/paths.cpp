/*
 * Splits the module's file name at its last backslash into folder and file name, strips a name's
 * last extension, and asks the platform for an application-data folder.
 */
#include "framework/paths.h"

namespace {

std::u16string::size_type last_separator(const std::u16string& file_name)
{
    return file_name.rfind(u'\\');
}

}  // namespace

std::u16string get_dll_path(platform::ModuleHandle module)
{
    std::u16string file_name = platform::module_file_name(module);
    auto separator = last_separator(file_name);
    // With no backslash the whole name comes back, so a bare "a.dll" is both its own folder and
    // its own name.
    return separator == std::u16string::npos ? file_name : file_name.substr(0, separator);
}

std::u16string get_dll_name(platform::ModuleHandle module)
{
    std::u16string file_name = platform::module_file_name(module);
    auto separator = last_separator(file_name);
    return separator == std::u16string::npos ? file_name : file_name.substr(separator + 1);
}

std::u16string get_appdata_path(bool local)
{
    return platform::known_folder(local ? platform::KnownFolder::local_app_data
                                        : platform::KnownFolder::common_app_data);
}

std::u16string without_extension(const std::u16string& name)
{
    auto dot = name.rfind(u'.');
    // Only the last dot counts: "x.tar.gz" gives "x.tar".
    return dot == std::u16string::npos ? name : name.substr(0, dot);
}
