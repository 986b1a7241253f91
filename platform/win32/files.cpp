// Files on Windows: the runtime library's binary streams opened by UTF-16 path.
#include <windows.h>

#include <cstdio>
#include <iterator>

#include "platform/platform.h"

static_assert(sizeof(wchar_t) == sizeof(char16_t));

namespace platform {

namespace {

std::FILE* open_file(const std::u16string& path, const char* mode) {
    wchar_t wide_mode[8] = {};
    for (std::size_t i = 0; mode[i] != '\0' && i + 1 < std::size(wide_mode); ++i)
        wide_mode[i] = static_cast<wchar_t>(mode[i]);
    // wchar_t is UTF-16 here; an empty path is passed as "" and fails to open.
    return _wfopen(reinterpret_cast<const wchar_t*>(path.c_str()), wide_mode);
}

std::size_t read_file(void* buffer, std::size_t size, std::FILE* file) {
    return std::fread(buffer, 1, size, file);
}

std::size_t write_file(const void* data, std::size_t size, std::FILE* file) {
    return std::fwrite(data, 1, size, file);
}

int seek_file_start(std::FILE* file) {
    return std::fseek(file, 0, SEEK_SET);
}

int seek_file_current(std::FILE* file, long offset) {
    return std::fseek(file, offset, SEEK_CUR);
}

int close_file(std::FILE* file) {
    return std::fclose(file);
}

}  // namespace

const FileApi& native_file_api() {
    static const FileApi native{open_file, read_file, write_file, seek_file_start, seek_file_current, close_file};
    return native;
}

FileApi& file_api() {
    static FileApi in_use = native_file_api();
    return in_use;
}

}  // namespace platform
