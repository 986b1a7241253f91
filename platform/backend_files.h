// The file table's entry that each backend implements in its own way: the
// open by UTF-16 path, which needs the system's own call. The others are
// standard C, the same everywhere (file_api.cpp).
#pragma once

#include <cstdio>
#include <string>

namespace platform {
// In the runtime library's mode ("rb", "wb"). An empty path fails to open.
std::FILE* open_file(const std::u16string& path, const char* mode);
}
