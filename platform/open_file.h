// Each backend's way of opening a file by a UTF-16 path, in the runtime
// library's mode ("rb", "wb"). An empty path fails to open.
#pragma once

#include <cstdio>
#include <string>

namespace platform {
std::FILE* open_file(const std::u16string& path, const char* mode);
}
