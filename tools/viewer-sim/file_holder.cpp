// file-holder: an external application that keeps exchange files open with
// no sharing, so that every other open of them fails while it runs. It lets
// them go when told to, never after a time of its own: a scenario takes the
// files, acts, and then releases them, however slow the machine is.
#include <windows.h>
#include <shellapi.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "tools/viewer-sim/text.h"

namespace {

const char* usage =
    "usage: file-holder --until RELEASE [--rewrite PATH TEXT]... PATH...\n"
    "  Opens each PATH for reading and writing without sharing (created when\n"
    "  missing, content kept) and prints 'holding PATH, PATH...'. Then it\n"
    "  holds them until a file matching RELEASE exists (a path; * and ? allowed\n"
    "  in its last part, as in 'GUID.fenwa.*.tmp'), prints for each PATH\n"
    "  'held PATH: N bytes \"TEXT\"', what the file held at that moment read\n"
    "  through its own handle (UTF-16LE, escaped as in the simulator's trace),\n"
    "  closes them and prints 'released PATH, PATH...'. With --rewrite, before\n"
    "  it lets go it replaces what that held PATH holds with TEXT (UTF-16LE, no\n"
    "  mark) through its own handle, as an application that writes the file it\n"
    "  holds, and prints 'rewrote PATH: N bytes'.\n"
    "Exit code: 0 released; 1 a PATH cannot be opened (nothing is held);\n"
    "2 a held file cannot be read back, rewritten or closed; 64 bad arguments.\n";

// Milliseconds between two checks for the release file.
constexpr DWORD release_check_ms = 5;

// The bytes as UTF-16LE text between quotes, escaped as the simulator's
// trace shows texts, and an odd last byte named after it.
std::string quoted_utf16(const std::string& bytes)
{
    // Only the largest even number of bytes is decoded as UTF-16. For example, 5 bytes give two
    // code units, and the fifth byte is named as odd.
    const std::vector<std::uint8_t> even(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(bytes.size() / 2 * 2));
    std::string out = sim::quote16(*sim::utf16le_text(even));
    if (bytes.size() % 2) {
        char odd[40];
        // 40 bytes hold the fixed words plus two hex digits.
        std::snprintf(odd, sizeof odd, " and an odd last byte 0x%02X", static_cast<unsigned char>(bytes.back()));
        out += odd;
    }
    return out;
}

// The whole file from its start, through the handle that holds it.
bool read_through(HANDLE file, std::string& bytes)
{
    // The handle's position may be anywhere, so the read starts by rewinding.
    LARGE_INTEGER start{};
    if (!SetFilePointerEx(file, start, nullptr, FILE_BEGIN))
        return false;
    bytes.clear();
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(file, buffer, sizeof buffer, &got, nullptr)) {
        // ReadFile succeeding with 0 bytes read marks the end of the file. A failing ReadFile
        // returns false with the error left for GetLastError.
        if (got == 0)
            return true;
        bytes.append(buffer, got);
    }
    return false;
}

bool release_requested(const std::wstring& pattern)
{
    WIN32_FIND_DATAW found;
    // Any match, file or directory, counts. The handle is needed only to close the search.
    HANDLE search = FindFirstFileW(pattern.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return false;
    FindClose(search);
    return true;
}

// Replaces the whole file with `text` as UTF-16LE, through its handle.
bool rewrite_through(HANDLE file, const std::wstring& text)
{
    LARGE_INTEGER start{};
    // Truncating at the start before writing means a shorter text leaves no old tail. An empty
    // text leaves an empty file.
    if (!SetFilePointerEx(file, start, nullptr, FILE_BEGIN) || !SetEndOfFile(file))
        return false;
    const std::vector<std::uint8_t> bytes = sim::utf16le_bytes(sim::from_wide(text));
    DWORD written = 0;
    return bytes.empty() ||
           (WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) && written == bytes.size());
}

struct Held {
    std::wstring path;
    HANDLE file;
    bool rewrite = false;
    std::wstring text;   // what --rewrite puts there
};

}  // namespace

int main()
{
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    // At least four arguments are needed: the program, --until, RELEASE and one more.
    if (!argv || argc < 4 || std::wstring(argv[1]) != L"--until") {
        std::fputs(usage, stderr);
        return 64;
    }
    const std::wstring release = argv[2];
    std::vector<std::pair<std::wstring, std::wstring>> rewrites;
    std::vector<std::wstring> paths;
    // --rewrite consumes the next two arguments as PATH and TEXT; every other argument is a path.
    // For example, `--until R --rewrite a.txt hi a.txt` gives one rewrite (a.txt, hi) and one
    // path, a.txt.
    for (int i = 3; i < argc; ++i) {
        if (std::wstring(argv[i]) != L"--rewrite") {
            paths.push_back(argv[i]);
        } else if (i + 2 < argc) {
            rewrites.emplace_back(argv[i + 1], argv[i + 2]);
            i += 2;
        } else {
            std::fputs(usage, stderr);
            return 64;
        }
    }
    if (paths.empty()) {
        std::fputs(usage, stderr);
        return 64;
    }
    std::vector<Held> held;
    std::string names;
    for (const std::wstring& path : paths) {
        // Share mode 0 makes every other open of the file fail while this handle lives.
        // OPEN_ALWAYS creates a missing file and keeps an existing file's content.
        HANDLE file = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0 /* no sharing */, nullptr, OPEN_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            const DWORD error = GetLastError();
            // Exiting lets go of the files opened before this one.
            std::fprintf(stderr, "file-holder: cannot open %s (error %lu)\n", sim::wide_to_utf8(path).c_str(), error);
            return 1;
        }
        held.push_back({path, file, false, {}});
        names += (names.empty() ? "" : ", ") + sim::wide_to_utf8(path);
    }
    // Rewrite paths must equal a held path exactly as written on the command line. Otherwise the
    // exit code is 64, and the files already opened are let go on exit.
    for (const auto& [path, text] : rewrites) {
        bool found = false;
        for (Held& h : held)
            if (h.path == path) {
                h.rewrite = found = true;
                h.text = text;
            }
        if (!found) {
            std::fprintf(stderr, "file-holder: --rewrite %s names no held file\n", sim::wide_to_utf8(path).c_str());
            return 64;
        }
    }
    // Flushed so that a reader of the output sees "holding" while the program waits.
    std::printf("holding %s\n", names.c_str());
    std::fflush(stdout);

    // There is no timeout: only the release file ends the wait.
    while (!release_requested(release))
        Sleep(release_check_ms);

    int result = 0;
    // Every file is read back before any rewrite, so "held" shows what the file contained at
    // release. A failure sets exit code 2 but does not stop the other files.
    for (const Held& h : held) {
        std::string bytes;
        if (read_through(h.file, bytes)) {
            std::printf("held %s: %u bytes %s\n", sim::wide_to_utf8(h.path).c_str(), static_cast<unsigned>(bytes.size()),
                        quoted_utf16(bytes).c_str());
        } else {
            const DWORD error = GetLastError();
            std::fprintf(stderr, "file-holder: cannot read back %s (error %lu)\n", sim::wide_to_utf8(h.path).c_str(), error);
            result = 2;
        }
    }
    for (const Held& h : held) {
        if (!h.rewrite)
            continue;
        if (rewrite_through(h.file, h.text)) {
            // The byte count is two per wide character of TEXT, matching the UTF-16LE bytes
            // written.
            std::printf("rewrote %s: %u bytes\n", sim::wide_to_utf8(h.path).c_str(), static_cast<unsigned>(2 * h.text.size()));
        } else {
            const DWORD error = GetLastError();
            std::fprintf(stderr, "file-holder: cannot rewrite %s (error %lu)\n", sim::wide_to_utf8(h.path).c_str(), error);
            result = 2;
        }
    }
    std::fflush(stdout);
    // Every handle is closed, even after an earlier failure, before "released" is printed.
    for (const Held& h : held) {
        if (!CloseHandle(h.file)) {
            const DWORD error = GetLastError();
            std::fprintf(stderr, "file-holder: cannot close %s (error %lu)\n", sim::wide_to_utf8(h.path).c_str(), error);
            result = 2;
        }
    }
    std::printf("released %s\n", names.c_str());
    std::fflush(stdout);
    return result;
}
