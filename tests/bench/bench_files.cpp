/*
 * Supplies the benchmarks' scratch folder and the single-call file baselines. TempFolder makes a
 * unique folder and removes it with its files, and each read or write helper opens a file, moves
 * the bytes in one call and closes it.
 */
#include "tests/bench/bench_files.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace bench {

TempFolder::TempFolder()
{
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/fenwa-bench.XXXXXX";
    // mkdtemp replaces the trailing XXXXXX inside the buffer, so the pattern must be writable, and
    // it then holds the folder's path.
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("cannot create a folder for the benchmarks");
    dir = pattern;
    // Copying byte by byte into 16-bit units gives the right text only while the path is ASCII.
    dir16.assign(dir.begin(), dir.end());   // ASCII
}

TempFolder::~TempFolder()
{
    std::error_code ignored;
    // The error_code overload does not throw, so a destructor never raises an exception here.
    std::filesystem::remove_all(dir, ignored);
}

std::string read_bytes(const std::string& path)
{
    std::string bytes;
    if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
        char chunk[65536];
        std::size_t n;
        // Reads 64 KiB at a time until fread returns 0; a file that cannot be opened gives an
        // empty text.
        while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0)
            bytes.append(chunk, n);
        std::fclose(f);
    }
    return bytes;
}

void write_bytes(const std::string& path, const std::string& bytes)
{
    if (!write_once(path, bytes))
        throw std::runtime_error("cannot write " + path);
}

std::string utf16le(const std::u16string& text)
{
    std::string bytes;
    bytes.reserve(2 * text.size());
    for (char16_t unit : text) {
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>(unit >> 8);
    }
    return bytes;
}

bool write_once(const std::string& path, const std::string& bytes)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    const bool complete = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && complete;
}

bool read_once(const std::string& path, std::string& buffer)
{
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return false;
    // A file shorter than the buffer makes this false.
    const bool complete = std::fread(buffer.data(), 1, buffer.size(), f) == buffer.size();
    std::fclose(f);
    return complete;
}

}  // namespace bench
