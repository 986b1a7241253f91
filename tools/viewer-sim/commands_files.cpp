// Commands for files: what the external application writes into the exchange
// folder, the plug-in's saved configuration, and scratch files of a scenario.
#include "tools/viewer-sim/file_tools.h"
#include "tools/viewer-sim/script.h"
#include "tools/viewer-sim/text.h"
#include "tools/viewer-sim/trace.h"

#include <windows.h>

namespace sim {

namespace {

// [bom] [utf8] TEXT -> the bytes to write (UTF-16LE unless utf8).
std::vector<std::uint8_t> text_bytes(Args& a)
{
    // bom and utf8 may come in either order before the text; repeating one has no extra effect.
    bool bom = false, utf8 = false;
    for (;;) {
        if (a.accept("bom")) bom = true;
        else if (a.accept("utf8")) utf8 = true;
        else break;
    }
    std::string text = a.text("text");
    a.finish();
    std::vector<std::uint8_t> bytes;
    // With utf8 the script's text is written as it stands, after EF BB BF with bom. Otherwise it
    // is converted to UTF-16LE after FF FE with bom, so "A" gives 41 00, or FF FE 41 00 with bom.
    if (utf8) {
        if (bom)
            bytes = {0xEF, 0xBB, 0xBF};
        bytes.insert(bytes.end(), text.begin(), text.end());
    } else {
        if (bom)
            bytes = {0xFF, 0xFE};
        std::vector<std::uint8_t> body = utf16le_bytes(utf8_to_utf16(text));
        bytes.insert(bytes.end(), body.begin(), body.end());
    }
    return bytes;
}

// All remaining tokens are joined with spaces and parsed as one list; a token that is not hex
// fails the command and shows the whole list.
std::vector<std::uint8_t> hex_bytes(Args& a)
{
    std::string hex;
    for (const Token& t : a.rest())
        hex += t.text + " ";
    auto bytes = parse_hex(hex);
    if (!bytes)
        throw Failure("not a list of hex bytes: " + hex);
    return *bytes;
}

// A failed write fails the scenario. Each write leaves a trace line such as "external writes PATH
// (N bytes)", which expectations on the trace can match.
void write_and_trace(const std::u16string& path, const std::vector<std::uint8_t>& bytes, const char* how, bool append = false)
{
    if (!write_bytes(path, bytes, append))
        throw Failure("cannot write " + utf16_to_utf8(path));
    trace().line(std::string("external ") + how + " " + quote16(path.c_str()) + " (" + std::to_string(bytes.size()) + " bytes)");
}

void write_text(Context& c, Args& a)
{
    std::u16string path = resolve_path(c, a.text("file"));
    write_and_trace(path, text_bytes(a), "writes");
}

void write_hex(Context& c, Args& a)
{
    std::u16string path = resolve_path(c, a.text("file"));
    write_and_trace(path, hex_bytes(a), "writes");
}

// The external application caught half-way: the first half of the bytes now,
// the rest with write-rest.
void write_half(Context& c, Args& a)
{
    std::u16string path = resolve_path(c, a.text("file"));
    std::vector<std::uint8_t> bytes = text_bytes(a);
    // The first half is rounded down, so 5 bytes give 2 now and 3 for write-rest.
    std::size_t half = bytes.size() / 2;
    // Kept by resolved path; a second write-half of the same file replaces the earlier pending
    // rest.
    c.pending_halves[path] = std::vector<std::uint8_t>(bytes.begin() + static_cast<std::ptrdiff_t>(half), bytes.end());
    write_and_trace(path, std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(half)),
                    "writes the first half of");
}

void write_rest(Context& c, Args& a)
{
    std::u16string path = resolve_path(c, a.text("file"));
    a.finish();
    auto pending = c.pending_halves.find(path);
    // The pending rest is erased once written, so a second write-rest of the same path fails here.
    if (pending == c.pending_halves.end())
        throw Failure("no write-half of " + utf16_to_utf8(path));
    write_and_trace(path, pending->second, "appends the rest of", true);
    c.pending_halves.erase(pending);
}

// Appends UTF-16LE text, no mark; `repeat N` appends it N times (a list of
// a million lines without a script of that size).
void append_text(Context& c, Args& a)
{
    std::u16string path = resolve_path(c, a.text("file"));
    std::size_t times = 1;
    // repeat 0 is allowed and appends nothing.
    if (a.accept("repeat")) {
        const long long count = a.integer("count");
        if (count < 0)
            throw Failure("repeat: a count of 0 or more");
        times = static_cast<std::size_t>(count);
    }
    const std::vector<std::uint8_t> once = utf16le_bytes(utf8_to_utf16(a.text("text")));
    a.finish();
    std::vector<std::uint8_t> bytes;
    // The whole append is built in memory: "A" is 2 bytes, so repeat 3 gives 6 bytes written in
    // one call.
    bytes.reserve(once.size() * times);
    for (std::size_t i = 0; i < times; ++i)
        bytes.insert(bytes.end(), once.begin(), once.end());
    write_and_trace(path, bytes, "appends to", true);
}

void delete_file(Context& c, Args& a)
{
    std::u16string path = resolve_path(c, a.text("file"));
    a.finish();
    // remove_file's result is not checked, so deleting a file that is not there still passes and
    // is traced.
    remove_file(path);
    trace().line("external deletes " + quote16(path.c_str()));
}

void make_folder(Context& c, Args& a)
{
    std::u16string path = resolve_path(c, a.text("folder"));
    a.finish();
    // make_folders also creates missing parent folders.
    if (!make_folders(path))
        throw Failure("cannot create " + utf16_to_utf8(path));
}

// resize PATH BYTES: the file's size set to BYTES, created if missing; what
// it grows by reads as zero bytes (a sparse file where the system allows:
// gigabytes cost no disk).
void resize_file(Context& c, Args& a)
{
    std::u16string path = resolve_path(c, a.text("file"));
    const long long size = a.integer("size in bytes");
    a.finish();
    if (size < 0)
        throw Failure("resize: a size of at least 0");
    // OPEN_ALWAYS creates the file when missing. The share flags let the file be opened even while
    // another handle to it is open.
    HANDLE file = CreateFileW(to_wide(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        throw Failure("cannot open " + utf16_to_utf8(path));
    LARGE_INTEGER end;
    end.QuadPart = size;
    // Moving the file pointer to SIZE and calling SetEndOfFile sets the length, both when growing
    // and when shrinking. The handle is closed before the failure check so that no handle leaks.
    const bool done = SetFilePointerEx(file, end, nullptr, FILE_BEGIN) && SetEndOfFile(file);
    CloseHandle(file);
    if (!done)
        throw Failure("cannot resize " + utf16_to_utf8(path));
    trace().line("external resizes " + quote16(path.c_str()) + " to " + std::to_string(size) + " bytes");
}

void copy_file(Context& c, Args& a)
{
    std::u16string from = resolve_path(c, a.text("source"));
    std::u16string to = resolve_path(c, a.text("target"));
    a.finish();
    // The target's folders are created first. With FALSE, CopyFileW overwrites an existing target.
    make_folders(parent_folder(to));
    if (!CopyFileW(to_wide(from).c_str(), to_wide(to).c_str(), FALSE))
        throw Failure("cannot copy " + utf16_to_utf8(from) + " to " + utf16_to_utf8(to));
}

// main.cfg in the plug-in's per-user folder, read when the plug-in loads.
void config_exchange(Context& c, Args& a)
{
    std::u16string folder = resolve_path(c, a.text("exchange folder"));
    a.finish();
    // The config holds just the resolved folder path as UTF-16LE, with no byte-order mark.
    write_and_trace(config_file_path(), utf16le_bytes(folder), "config: writes");
}

void config_hex(Context&, Args& a)
{
    write_and_trace(config_file_path(), hex_bytes(a), "config: writes");
}

void config_remove(Context&, Args& a)
{
    a.finish();
    // Like delete, a config file that does not exist is not an error.
    remove_file(config_file_path());
}

}  // namespace

void add_file_commands(std::vector<Command>& t)
{
    t.insert(t.end(), {
        {"write", write_text},
        {"write-hex", write_hex},
        {"write-half", write_half},
        {"write-rest", write_rest},
        {"append", append_text},
        {"delete", delete_file},
        {"mkdir", make_folder},
        {"resize", resize_file},
        {"copy", copy_file},
        {"config exchange", config_exchange},
        {"config hex", config_hex},
        {"config remove", config_remove},
    });
}

}  // namespace sim
