#include "tools/viewer-sim/serve_input.h"

#include "tools/viewer-sim/input_lines.h"
#include "tools/viewer-sim/text.h"

namespace sim {

namespace {

struct Target {
    HWND window;
    UINT message;
};

void post_line(const Target& target, std::string line)
{
    auto* posted = new std::string(std::move(line));
    if (!PostMessageW(target.window, target.message, 0, reinterpret_cast<LPARAM>(posted)))
        delete posted;   // the window is gone: the stand-in is stopping
}

// A pipe or a file: bytes, lines at LF.
void read_bytes_from(HANDLE input, const Target& target)
{
    InputLines<char> lines;
    auto post = [&](std::string line) { post_line(target, std::move(line)); };
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(input, buffer, sizeof buffer, &got, nullptr) && got > 0)
        lines.add(buffer, got, post);
    lines.finish(post);
}

// A console: what the user types, as UTF-16, whatever the console's code page.
void read_console(HANDLE input, const Target& target)
{
    InputLines<char16_t> lines;
    bool ended = false;
    auto post = [&](const std::u16string& line) {
        // Ctrl+Z at the start of a line ends the input, as for other console programs.
        ended = ended || (!line.empty() && line[0] == u'\x1A');
        if (!ended)
            post_line(target, utf16_to_utf8(line));
    };
    wchar_t buffer[1024];
    DWORD got = 0;
    while (!ended && ReadConsoleW(input, buffer, 1024, &got, nullptr) && got > 0)
        lines.add(reinterpret_cast<const char16_t*>(buffer), got, post);
}

DWORD WINAPI read_input(void* parameter)
{
    const Target target = *static_cast<Target*>(parameter);
    delete static_cast<Target*>(parameter);
    HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    DWORD mode = 0;
    if (input && input != INVALID_HANDLE_VALUE) {
        if (GetConsoleMode(input, &mode))
            read_console(input, target);
        else
            read_bytes_from(input, target);
    }
    PostMessageW(target.window, target.message, 0, 0);
    return 0;
}

}  // namespace

void start_input_reader(HWND window, UINT message)
{
    auto* target = new Target{window, message};
    HANDLE thread = CreateThread(nullptr, 0, read_input, target, 0, nullptr);
    if (thread) {
        CloseHandle(thread);
    } else {
        delete target;
        PostMessageW(window, message, 0, 0);   // no reader: as if the input had ended
    }
}

}  // namespace sim
