// The file table's entries that each backend implements in its own way: the
// open by UTF-16 path and the bytes left, which need the system's own calls.
// The others are standard C, the same everywhere (file_api.cpp).
#pragma once

#include <cstdio>
#include <string>

namespace platform {
// In the runtime library's mode ("rb", "wb"). An empty path fails to open.
std::FILE* open_file(const std::u16string& path, const char* mode);
// The bytes from the position to the end of the file, without moving the
// position; -1 when the system cannot tell.
long long file_bytes_left(std::FILE* file);
}
