// The file table's entries that each backend implements in its own way: the
// open by UTF-16 path, the size, the replace and the removal, which need the
// system's own calls. The others are standard C, the same everywhere
// (file_api.cpp). And the file system's identity of a folder.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace platform {
// In the runtime library's mode ("rb", "wb"). An empty path fails to open.
std::FILE* open_file(const std::u16string& path, const char* mode);
// The size of the open file in bytes; -1 when the system cannot tell (a
// stream without a file descriptor, say).
long long file_size(std::FILE* file);
// FileApi::replace and FileApi::remove.
bool replace_file(const std::u16string& from, const std::u16string& to);
bool remove_file(const std::u16string& path);

// How the file system knows a folder, the same through every path that
// leads to it: the serial number of its volume and its index there.
struct FileSystemId {
    std::uint32_t volume = 0;
    std::uint64_t index = 0;
};
// False when `path` names no folder that can be opened.
bool folder_file_system_id(const std::u16string& path, FileSystemId& id);
}
