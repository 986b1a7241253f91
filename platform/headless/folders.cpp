// Module file name, application-data folders and folder creation. The
// headless backend speaks Windows-style paths ('\' separators) like the
// product, so the core's path rules run unchanged.
#include <dlfcn.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "fenwa_utf8.h"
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
    // Paths here are UTF-8, with '/' between folders.
    std::u16string result = fenwa_utf8::utf8_to_utf16(path);
    std::replace(result.begin(), result.end(), u'/', u'\\');
    return result;
}

}  // namespace headless::detail

using headless::detail::settings;

std::u16string module_file_name(ModuleHandle module)
{
    headless::detail::note_call("module_file_name");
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
    headless::detail::note_call("known_folder");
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
    headless::detail::note_call("create_folders");
    std::string native = headless::detail::native_path(path);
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
