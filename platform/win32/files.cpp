// Files on Windows: the runtime library's binary streams opened by UTF-16 path.
#include <windows.h>

#include <io.h>

#include <cstdio>
#include <iterator>

#include "platform/backend_files.h"
#include "platform/win32/wide.h"

namespace platform {

std::FILE* open_file(const std::u16string& path, const char* mode) {
    wchar_t wide_mode[8] = {};
    for (std::size_t i = 0; mode[i] != '\0' && i + 1 < std::size(wide_mode); ++i)
        wide_mode[i] = static_cast<wchar_t>(mode[i]);
    // An empty path is passed as "" and fails to open.
    return _wfopen(win32::wide(path), wide_mode);
}

long long file_size(std::FILE* file) {
    const int descriptor = _fileno(file);
    return descriptor < 0 ? -1 : _filelengthi64(descriptor);   // -1 when it fails
}

}  // namespace platform
