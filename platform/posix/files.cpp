// Files under POSIX: the core's paths are Windows-style UTF-16, so each is
// turned into a UTF-8 path with '/' for every '\' before it is opened.
#include <algorithm>

#include "platform/platform.h"
#include "platform/posix/headless.h"

namespace platform {

namespace headless {

std::string native_path(const std::u16string& path) {
    std::string native = to_ansi(path);   // UTF-8 on POSIX
    std::replace(native.begin(), native.end(), '\\', '/');
    return native;
}

}  // namespace headless

namespace {

std::FILE* open_file(const std::u16string& path, const char* mode) {
    // An empty path stays empty, and fopen("") fails like _wfopen(L"").
    return std::fopen(headless::native_path(path).c_str(), mode);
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
