// Files under POSIX: the core's paths are Windows-style UTF-16, so each is
// turned into a UTF-8 path with '/' for every '\' before it is opened.
#include <sys/stat.h>

#include <algorithm>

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

long long file_size(std::FILE* file) {
    const int descriptor = fileno(file);   // -1 for a stream over memory
    struct stat status {};
    if (descriptor < 0 || fstat(descriptor, &status) != 0) return -1;
    return static_cast<long long>(status.st_size);
}

}  // namespace platform
