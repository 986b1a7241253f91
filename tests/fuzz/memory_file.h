// The fuzz input as the file the product opens: the file table's `open`
// hands back a read-only stream over the bytes in memory (fmemopen), so that
// InFile runs unchanged and no execution writes to or reads from a disk.
#pragma once

#include <cstdio>
#include <string>

#include "platform/platform.h"

namespace fuzz {

class MemoryFile {
public:
    // The bytes every open of any path gives until the next set().
    static void set(const std::string& bytes) {
        contents() = bytes;
        platform::file_api().open = open_in_memory;
    }

private:
    static std::string& contents() {
        static std::string bytes;
        return bytes;
    }
    static std::FILE* open_in_memory(const std::u16string&, const char* mode) {
        std::string& bytes = contents();
        // fmemopen refuses an empty buffer: an empty file is /dev/null.
        if (bytes.empty()) return std::fopen("/dev/null", mode);
        return fmemopen(bytes.data(), bytes.size(), mode);
    }
};

}  // namespace fuzz
