// Files under POSIX: the core's paths are Windows-style UTF-16, so each is
// turned into a UTF-8 path with '/' for every '\' before it is opened.
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>

#include "platform/backend_files.h"
#include "platform/platform.h"
#include "platform/headless/headless_state.h"

namespace platform {

namespace headless::detail {

std::string native_path(const std::u16string& path) {
    std::string native = to_ansi(path);   // UTF-8 on POSIX
    std::replace(native.begin(), native.end(), '\\', '/');
    return native;
}

}  // namespace headless::detail

std::FILE* open_file(const std::u16string& path, const char* mode) {
    headless::detail::note_call("open_file");
    // An empty path stays empty, and fopen("") fails like _wfopen(L"").
    return std::fopen(headless::detail::native_path(path).c_str(), mode);
}

bool replace_file(const std::u16string& from, const std::u16string& to) {
    headless::detail::note_call("replace_file");
    return std::rename(headless::detail::native_path(from).c_str(), headless::detail::native_path(to).c_str()) == 0;
}

bool remove_file(const std::u16string& path) {
    headless::detail::note_call("remove_file");
    return std::remove(headless::detail::native_path(path).c_str()) == 0;
}

bool folder_file_system_id(const std::u16string& path, FileSystemId& id) {
    // The device and inode stand for the volume and the file index: the same
    // through a link or any other spelling of the folder.
    headless::detail::note_call("folder_file_system_id");
    struct stat status {};
    if (path.empty() || stat(headless::detail::native_path(path).c_str(), &status) != 0 || !S_ISDIR(status.st_mode))
        return false;
    id.volume = static_cast<std::uint32_t>(status.st_dev);
    id.index = static_cast<std::uint64_t>(status.st_ino);
    return true;
}

long long file_size(std::FILE* file) {
    const int descriptor = fileno(file);   // -1 for a stream over memory
    struct stat status {};
    if (descriptor < 0 || fstat(descriptor, &status) != 0) return -1;
    return static_cast<long long>(status.st_size);
}

}  // namespace platform
