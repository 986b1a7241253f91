// The file table's standard-C entries, the same on every platform; the open
// by UTF-16 path is each backend's own (backend_files.h).
#include "platform/backend_files.h"
#include "platform/platform.h"

namespace platform {
namespace {

std::size_t read_file(void* buffer, std::size_t size, std::FILE* file)
{
    return std::fread(buffer, 1, size, file);
}

std::size_t write_file(const void* data, std::size_t size, std::FILE* file)
{
    return std::fwrite(data, 1, size, file);
}

int file_error(std::FILE* file)
{
    return std::ferror(file);
}

int close_file(std::FILE* file)
{
    return std::fclose(file);
}

}  // namespace

const FileApi& native_file_api()
{
    static const FileApi native{open_file,  read_file,    write_file, file_error,
                                close_file, file_size, replace_file, remove_file};
    return native;
}

FileApi& file_api()
{
    static FileApi in_use = native_file_api();
    return in_use;
}

}  // namespace platform
