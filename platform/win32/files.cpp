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

bool replace_file(const std::u16string& from, const std::u16string& to) {
    // A rename within the folder: the target's directory entry moves to the
    // new file at once. Refused while another program holds the target open
    // without delete sharing, as most readers and writers do.
    return MoveFileExW(win32::wide(from), win32::wide(to), MOVEFILE_REPLACE_EXISTING) != 0;
}

bool remove_file(const std::u16string& path) {
    return DeleteFileW(win32::wide(path)) != 0;
}

bool folder_file_system_id(const std::u16string& path, FileSystemId& id) {
    // Backup semantics open a folder; reading its attributes needs no more
    // access than listing it, and every kind of sharing is left to others.
    const HANDLE folder = CreateFileW(win32::wide(path), FILE_READ_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (folder == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION information{};
    const bool known = GetFileInformationByHandle(folder, &information) != 0 &&
                       (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    CloseHandle(folder);
    if (!known) return false;
    id.volume = information.dwVolumeSerialNumber;
    id.index = static_cast<std::uint64_t>(information.nFileIndexHigh) << 32 | information.nFileIndexLow;
    return true;
}

}  // namespace platform
