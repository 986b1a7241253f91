// The file table's entries that each backend implements in its own way: the
// open by UTF-16 path and the size, which need the system's own calls. The
// others are standard C, the same everywhere (file_api.cpp).
#pragma once

#include <cstdio>
#include <string>

namespace platform {
// In the runtime library's mode ("rb", "wb"). An empty path fails to open.
std::FILE* open_file(const std::u16string& path, const char* mode);
// The size of the open file in bytes; -1 when the system cannot tell (a
// stream without a file descriptor, say).
long long file_size(std::FILE* file);
}
