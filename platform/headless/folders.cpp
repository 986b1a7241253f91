// Module file name, application-data folders and folder creation. The
// headless backend speaks Windows-style paths ('\' separators) like the
// product, so the core's path rules run unchanged.
#include <dlfcn.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>

#include "platform/headless/headless_state.h"

namespace platform {

namespace headless::detail {

Settings& settings()
{
    static Settings instance;
    return instance;
}

std::u16string from_native_path(const std::string& path)
{
    std::u16string result;
    // Paths here are ASCII or UTF-8; decode UTF-8 into UTF-16.
    for (std::size_t i = 0; i < path.size();) {
        unsigned char c = static_cast<unsigned char>(path[i]);
        char32_t code = c;
        std::size_t length = 1;
        if (c >= 0xF0 && i + 3 < path.size()) {
            code = ((c & 0x07u) << 18) | ((path[i + 1] & 0x3Fu) << 12) | ((path[i + 2] & 0x3Fu) << 6) |
                   (path[i + 3] & 0x3Fu);
            length = 4;
        } else if (c >= 0xE0 && i + 2 < path.size()) {
            code = ((c & 0x0Fu) << 12) | ((path[i + 1] & 0x3Fu) << 6) | (path[i + 2] & 0x3Fu);
            length = 3;
        } else if (c >= 0xC0 && i + 1 < path.size()) {
            code = ((c & 0x1Fu) << 6) | (path[i + 1] & 0x3Fu);
            length = 2;
        }
        i += length;
        if (code >= 0x10000) {
            code -= 0x10000;
            result += static_cast<char16_t>(0xD800 + (code >> 10));
            result += static_cast<char16_t>(0xDC00 + (code & 0x3FF));
        } else {
            result += code == u'/' ? u'\\' : static_cast<char16_t>(code);
        }
    }
    return result;
}

}  // namespace headless::detail

using headless::detail::settings;

void headless::set_module_file_name(std::optional<std::u16string> name)
{
    settings().module_file_name = std::move(name);
}

void headless::set_known_folder(KnownFolder folder, std::optional<std::u16string> path)
{
    (folder == KnownFolder::local_app_data ? settings().local_app_data : settings().common_app_data) =
        std::move(path);
}

std::u16string module_file_name(ModuleHandle module)
{
    if (settings().module_file_name)
        return settings().module_file_name->substr(0, 259);
    Dl_info info{};
    if (!module || !dladdr(module, &info) || !info.dli_fname)
        return {};
    char* absolute = realpath(info.dli_fname, nullptr);
    std::u16string name = headless::detail::from_native_path(absolute ? absolute : info.dli_fname);
    std::free(absolute);
    return name.substr(0, 259);   // the room Windows gives: 260 units with the zero
}

std::u16string known_folder(KnownFolder folder)
{
    const auto& injected =
        folder == KnownFolder::local_app_data ? settings().local_app_data : settings().common_app_data;
    if (injected)
        return *injected;
    if (folder == KnownFolder::common_app_data)
        return u"\\var\\lib";
    const char* home = std::getenv("HOME");
    return home ? headless::detail::from_native_path(std::string(home) + "/.local/share") : std::u16string();
}

bool create_folders(const std::u16string& path)
{
    std::string native = headless::native_path(path);
    for (std::size_t slash = native.find('/', 1); ; slash = native.find('/', slash + 1)) {
        std::string prefix = native.substr(0, slash);
        if (!prefix.empty())
            mkdir(prefix.c_str(), 0777);
        if (slash == std::string::npos)
            break;
    }
    struct stat status{};
    return stat(native.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

}  // namespace platform
