// The operating-system seam, the lowest layer: the rest of the plug-in calls
// only this. Two backends implement it: platform/win32 (the product) and
// platform/headless, which runs the core natively without a window system
// for the tests (tests/headless/headless_testing/headless.h says what they
// can steer).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

using ModuleHandle = void*;    // HINSTANCE on Windows
using WindowHandle = void*;    // HWND on Windows
using ProgramHandle = void*;   // the process's main program

// --- the viewer's exported functions ---------------------------------------
ProgramHandle main_program();
// The address the main program exports under `name`, or null.
void* program_symbol(ProgramHandle program, const char* name);

// --- folders ---------------------------------------------------------------
// The module's full file name as the system gives it, in room for 260 units
// (longer names arrive cut); empty when the system gives none.
std::u16string module_file_name(ModuleHandle module);

enum class KnownFolder { local_app_data, common_app_data };
// The folder as the system reports it, nothing appended; empty when it fails.
std::u16string known_folder(KnownFolder folder);

// Creates a folder with its missing parents; true when it exists afterwards.
bool create_folders(const std::u16string& path);

// --- files -----------------------------------------------------------------
// The runtime library's buffered streams. Every file operation of the plug-in
// goes through this table, so that tests can swap it and make any call fail
// (tests/unit/file_faults.h fails the k-th call of all). Each entry reports a
// failure the way the runtime library's call does.
struct FileApi {
    // Null when the file cannot be opened.
    std::FILE* (*open)(const std::u16string& path, const char* mode);
    // The bytes read: fewer than `size` at the end of the file or on an
    // error, which `error` tells apart.
    std::size_t (*read)(void* buffer, std::size_t size, std::FILE* file);
    // The bytes written: fewer than `size` on an error.
    std::size_t (*write)(const void* data, std::size_t size, std::FILE* file);
    // Non-zero when a read or a write on the stream has failed.
    int (*error)(std::FILE* file);
    // Writes out what is still buffered and frees the stream, also when it
    // fails; 0 when done.
    int (*close)(std::FILE* file);
    // The file's size in bytes as the system knows it now, or -1 when it
    // cannot tell: only a hint of the room a read needs, as the file may
    // change while it is read.
    long long (*size)(std::FILE* file);
    // Puts the file `from` in the place of `to` in one step, replacing what
    // was there: a reader finds the old file whole or the new one, never a
    // part. False when it cannot (Windows refuses while another program
    // holds `to` open without delete sharing); `to` is then as it was.
    bool (*replace)(const std::u16string& from, const std::u16string& to);
    // Deletes the file; false when it cannot.
    bool (*remove)(const std::u16string& path);
};
const FileApi& native_file_api();
FileApi& file_api();   // the table in use; starts as the native one

// --- text ------------------------------------------------------------------
// UTF-16 to the system's 8-bit ANSI code page (POSIX: UTF-8), into `out`,
// whose memory is reused; empty when the system cannot convert it.
void to_ansi(std::u16string_view text, std::string& out);
inline std::string to_ansi(std::u16string_view text)
{
    std::string out;
    to_ansi(text, out);
    return out;
}
// The decimal separator of the user's regional settings.
char16_t decimal_separator();

// --- diagnostics -----------------------------------------------------------
// An event (an export, a viewer callback, a message or tick of the polling
// window) ended with an exception, which the plug-in's boundary caught and
// dropped so that none reaches the viewer. Win32 tells a debugger
// (OutputDebugStringW); the headless backend counts them for the tests.
void event_dropped() noexcept;

// --- other viewers of the same user --------------------------------------------
// Every viewer of a user may run the plug-in, and they share the exchange
// folder. Each polling window tells the others, through the system, which
// folder's exchange it holds: its claim.
struct ExchangeClaim {
    std::uint64_t folder = 0;   // folder_identity() of the exchange folder; 0: no claim
    std::uint64_t since = 0;    // shared_clock_ms() when the exchange was switched on
    std::uint64_t window = 0;   // which window claims it; breaks a tie of `since`
};
// The same value for every spelling of a folder: the file system's own
// identity of the folder (its volume's serial number and its file index),
// whatever path, link, mapped drive or short name leads to it. Where the
// folder cannot be opened, its path's text normalised (ASCII letter case,
// `/` or `\`, `.` and `..` steps, backslashes at its end). Never 0.
// docs/protocol.md gives the computation for other programs.
std::uint64_t folder_identity(const std::u16string& path);
// Milliseconds of a clock that every process of the machine shares.
std::uint64_t shared_clock_ms();

// --- the hidden polling window ---------------------------------------------
class WindowEvents {
public:
    // True when the message was handled; false sends it to default processing.
    virtual bool on_message(unsigned message, std::uintptr_t wparam, std::intptr_t lparam) = 0;
    virtual void on_show() = 0;
    virtual void on_timer() = 0;
    // Another window of the class has changed its claim.
    virtual void on_claims_changed() = 0;

protected:
    ~WindowEvents() = default;
};

struct WindowSpec {
    std::u16string class_name;
    std::u16string caption;
    WindowHandle owner = nullptr;   // a top-level tool window owned by it, not a child
    int client_width = 0;
    int client_height = 0;
};

class Window {
public:
    virtual ~Window() = default;
    // False when the system could not start the timer; stopping always succeeds.
    virtual bool set_timer(bool enabled, unsigned interval_ms) = 0;
    virtual void set_position(int left, int top) = 0;
    virtual void set_caption(const std::u16string& caption) = 0;
    virtual void set_color(std::uint32_t color) = 0;
    // Shows `claim` to the other windows of the class on the desktop, and
    // tells them it changed; folder 0 withdraws it. Returns it as they read
    // it, with this window in `window`.
    virtual ExchangeClaim set_claim(ExchangeClaim claim) = 0;
    // What the other windows of the class on the desktop claim now.
    virtual std::vector<ExchangeClaim> other_claims() const = 0;
};

// Hidden until something outside the plug-in shows it; null when the system
// cannot make it (no window class, no window).
std::unique_ptr<Window> create_window(ModuleHandle module, const WindowSpec& spec, WindowEvents& events);

// The system's folder picker, modal over `owner`: existing file-system folders
// only. `path` presets the choice and receives it; false when cancelled.
bool pick_folder(WindowHandle owner, std::u16string& path);

}  // namespace platform
