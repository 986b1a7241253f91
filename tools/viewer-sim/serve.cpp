#include "tools/viewer-sim/serve.h"

#include "tools/viewer-sim/file_tools.h"
#include "tools/viewer-sim/models.h"
#include "tools/viewer-sim/plugin_host.h"
#include "tools/viewer-sim/plugin_window.h"
#include "tools/viewer-sim/serve_commands.h"
#include "tools/viewer-sim/serve_input.h"
#include "tools/viewer-sim/serve_json.h"
#include "tools/viewer-sim/serve_paths.h"
#include "tools/viewer-sim/serve_session.h"
#include "tools/viewer-sim/text.h"
#include "tools/viewer-sim/trace.h"
#include "tools/viewer-sim/viewer_events.h"
#include "tools/viewer-sim/viewer_handlers.h"

#include <windows.h>
#include <ole2.h>
#include <shellapi.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

namespace sim {

namespace {

const char* usage =
    "usage: viewer-sim --serve --exchange DIR [--open MODEL.ifc] [options]\n"
    "  --exchange DIR   the exchange folder (it must exist), given to the plug-in as chosen earlier\n"
    "  --open MODEL     the model the user opens once the exchange is on\n"
    "  --plugin DLL     default: plugins_x64\\fenwa.dll beside this program, else fenwa.dll there\n"
    "  --language CODE  the viewer's language (default en)\n"
    "  --trace FILE     every call between the viewer and the plug-in, into FILE\n"
    "Commands on standard input, one a line: select GUID..., select, open PATH,\n"
    "exchange on|off, poke, quit. One JSON object a line on standard output.\n"
    "Linux paths (/...) are read through Wine's drive Z:.\n";

// In the WM_APP range, away from system messages; lparam carries a std::string* that the window
// procedure deletes, or 0 at the end of input.
constexpr UINT command_message = WM_APP + 40;
HWND input_window = nullptr;

struct ServeOptions {
    std::u16string exchange;
    std::optional<std::u16string> model;
    std::u16string plugin;
    std::u16string language = u"en";
    std::u16string trace;
};

// stdout is flushed before ExitProcess, which does not return, so every JSON line printed so far
// reaches the reader.
[[noreturn]] void stop(int code)
{
    std::fflush(stdout);
    ExitProcess(static_cast<UINT>(code));
}

// The error line goes to stdout with the other JSON lines; the usage text goes to stderr so it
// never mixes with them.
[[noreturn]] void bad_options(const std::string& problem)
{
    print_json(JsonLine().text("error", problem));
    std::fputs(usage, stderr);
    stop(2);
}

[[noreturn]] void failed(const std::string& problem)
{
    print_json(JsonLine().text("error", problem));
    stop(1);
}

// What keeps `path` from being the exchange folder; empty when it is a folder.
std::string folder_problem(const std::u16string& path)
{
    // Attributes tell an existing folder from a file; on failure the Windows error tells a missing
    // path from one that cannot be reached, so ERROR_ACCESS_DENIED gives "cannot be reached
    // (Windows error 5)".
    DWORD attributes = GetFileAttributesW(to_wide(path).c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES)
        return attributes & FILE_ATTRIBUTE_DIRECTORY ? "" : "is a file, not a folder";
    DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
        return "does not exist";
    return "cannot be reached (Windows error " + std::to_string(error) + ")";
}

std::u16string program_folder()
{
    wchar_t buffer[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, buffer, MAX_PATH);
    std::u16string path = from_wide(buffer);
    return path.substr(0, path.find_last_of(u'\\'));
}

// The plug-in where the viewer keeps it, else beside the program.
std::u16string default_plugin()
{
    std::u16string installed = program_folder() + u"\\plugins_x64\\fenwa.dll";
    return file_exists(installed) ? installed : program_folder() + u"\\fenwa.dll";
}

ServeOptions read_options()
{
    int count = 0;
    // The command line is split by the Windows quoting rules; the array is freed with LocalFree
    // after the loop.
    LPWSTR* arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!arguments)
        bad_options("cannot read the command line");
    ServeOptions options;
    for (int i = 1; i < count; ++i) {
        std::u16string argument = from_wide(arguments[i]);
        // value consumes the next argument; an option in last place has none and stops with code
        // 2.
        auto value = [&]() -> std::u16string {
            if (i + 1 >= count)
                bad_options(utf16_to_utf8(argument) + " needs a value");
            return from_wide(arguments[++i]);
        };
        if (argument == u"--help" || argument == u"-h") {
            std::fputs(usage, stdout);
            stop(0);
        }
        // --serve is accepted and skipped; every other option needs a value or is unknown.
        if (argument == u"--serve") continue;
        else if (argument == u"--exchange") options.exchange = full_windows_path(value());
        else if (argument == u"--open") options.model = full_windows_path(value());
        else if (argument == u"--plugin") options.plugin = full_windows_path(value());
        else if (argument == u"--language") options.language = value();
        else if (argument == u"--trace") options.trace = full_windows_path(value());
        else bad_options("unknown option " + utf16_to_utf8(argument));
    }
    LocalFree(arguments);
    if (options.exchange.empty())
        bad_options("--exchange DIR is needed");
    // As the folder dialog gives it: an existing folder, no separator at the end.
    while (options.exchange.size() > 3 && options.exchange.back() == u'\\')
        options.exchange.pop_back();
    if (std::string problem = folder_problem(options.exchange); !problem.empty())
        bad_options("the exchange folder " + utf16_to_utf8(options.exchange) + " " + problem);
    // Without --plugin, the copy in plugins_x64 is preferred when present.
    if (options.plugin.empty())
        options.plugin = default_plugin();
    return options;
}

// The exchange folder is given to the plug-in as a user's earlier choice: in
// main.cfg, which it reads when it loads. Whatever main.cfg held is put back
// right after, so that the user's own choice for the real viewer survives.
// Stand-ins starting together take turns around this.
void load_plugin_with_folder(const ServeOptions& options)
{
    HANDLE turn = CreateMutexW(nullptr, FALSE, L"Local\\fenwa-viewer-sim-main-cfg");
    if (turn)
        WaitForSingleObject(turn, INFINITE);
    const std::u16string config = config_file_path();
    std::optional<std::vector<std::uint8_t>> saved = read_bytes(config);
    // The plug-in reads main.cfg while it loads, so the folder must be written first.
    bool written = write_bytes(config, utf16le_bytes(options.exchange));
    std::string problem;
    // Loading is skipped when the write failed.
    bool loaded = written && the_plugin().load(options.plugin, problem);
    // With no earlier main.cfg, success means the file is gone, whether removed now or never
    // created.
    bool restored = saved ? write_bytes(config, *saved) : (remove_file(config) || !file_exists(config));
    // The mutex is released before any failure is reported, since failed ends the process.
    if (turn) {
        ReleaseMutex(turn);
        CloseHandle(turn);
    }
    if (!written)
        failed("cannot write " + utf16_to_utf8(config));
    if (!loaded)
        failed("the plug-in " + utf16_to_utf8(options.plugin) + " did not load: " + problem);
    if (!restored)
        failed("cannot put back " + utf16_to_utf8(config));
}

LRESULT CALLBACK input_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    // Every message other than command_message goes to the default procedure.
    if (message != command_message)
        return DefWindowProcW(window, message, wparam, lparam);
    if (!lparam) {   // the end of the input: nobody is left to give commands
        PostQuitMessage(0);
        return 0;
    }
    // The unique_ptr takes ownership of the posted line and deletes it after the command has run.
    std::unique_ptr<std::string> line(reinterpret_cast<std::string*>(lparam));
    // The command runs here, on the main thread; quit posts WM_QUIT, which ends run_message_loop.
    if (run_serve_command(*line) == CommandResult::quit)
        PostQuitMessage(0);
    return 0;
}

void create_input_window()
{
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof window_class;
    window_class.lpfnWndProc = input_procedure;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.lpszClassName = L"FenwaViewerSimInput";
    RegisterClassExW(&window_class);
    // HWND_MESSAGE makes a message-only window: never shown, it only receives messages sent or
    // posted to it.
    input_window = CreateWindowExW(0, L"FenwaViewerSimInput", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                   GetModuleHandleW(nullptr), nullptr);
    if (!input_window)
        failed("cannot create the window for the commands");
}

// Ctrl+C or the console closing: stop as after quit.
BOOL WINAPI on_console_event(DWORD)
{
    // Only posts a quit command, so it runs on the main thread like any other; returning TRUE
    // tells Windows the event is handled.
    PostMessageW(input_window, command_message, 0, reinterpret_cast<LPARAM>(new std::string("quit")));
    return TRUE;
}

LONG WINAPI report_crash(EXCEPTION_POINTERS* info)
{
    // Reports the crash as a JSON error line with the exception code and ends with code 3 without
    // unwinding.
    char code[16];
    std::snprintf(code, sizeof code, "0x%08lX", info->ExceptionRecord->ExceptionCode);
    print_json(JsonLine().text("error", std::string("the stand-in crashed: exception ") + code));
    ExitProcess(3);
}

void run_message_loop()
{
    MSG message;
    // GetMessageW gives 0 for WM_QUIT and -1 on error; both end the loop.
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
        // After each dispatched message, what the plug-in changed in the session is reported.
        session::report();
    }
}

}  // namespace

// The order matters: options and the model file are checked before anything starts, the handlers
// and windows exist before the plug-in loads, and the ready line is printed only after the
// exchange is on.
void serve()
{
    json_output_binary();
    ServeOptions options = read_options();
    std::shared_ptr<Model> model;
    if (options.model) {
        std::string error;
        // The model is read before the plug-in loads, so a bad file stops with code 2 and nothing
        // to undo.
        if (!(model = read_ifc_file(*options.model, error)))
            bad_options("cannot open " + utf16_to_utf8(*options.model) + ": " + error);
    }
    SetUnhandledExceptionFilter(report_crash);

    // The viewer is a GUI program with COM ready on its main thread.
    OleInitialize(nullptr);
    install_handlers();
    // Set up before the plug-in loads, so that its loading is already watched.
    session::watch_plugin_loads();
    create_main_window();
    create_input_window();
    the_viewer().language = options.language;
    // The trace goes only to --trace FILE: standard output carries the JSON lines.
    trace().set_story(true);
    // Without --trace the trace has no file, and standard output carries only JSON lines.
    if (!options.trace.empty()) {
        std::FILE* file = _wfopen(to_wide(options.trace).c_str(), L"wb");
        if (!file)
            bad_options("cannot write the trace file " + utf16_to_utf8(options.trace));
        trace().set_file(file);
    }

    // Ends the process with code 1 if main.cfg cannot be written or restored or the plug-in does
    // not load.
    load_plugin_with_folder(options);
    try {
        // Any CommandError while turning on the exchange ends the server with code 1 before the
        // ready line.
        session::user_exchange(true);
    } catch (const CommandError& e) {
        failed(e.text());
    }
    HWND window = find_plugin_window();
    print_json(JsonLine()
                   .text("event", "ready")
                   .text("exchange", options.exchange)
                   .text("plugin", options.plugin)
                   .number("pid", static_cast<long long>(GetCurrentProcessId()))
                   .number("window", static_cast<long long>(reinterpret_cast<std::uintptr_t>(window))));
    session::exchange_told();
    session::report();   // a model the plug-in opened when the exchange went on
    if (options.model) {
        try {
            session::user_open(*options.model);
        } catch (const CommandError& e) {
            failed(e.text());
        }
        session::report();
    }

    // Installed only now, so an interrupt during start-up takes Windows' default handling.
    SetConsoleCtrlHandler(on_console_event, TRUE);
    // Input is read only after the ready line and the opening of the model, so no command runs
    // before them.
    start_input_reader(input_window, command_message);
    run_message_loop();

    // Reached after WM_QUIT: the plug-in is unloaded and the messages left are pumped before the
    // stopped line and exit code 0.
    the_plugin().unload(false);
    pump_messages(0);
    print_json(JsonLine().text("event", "stopped"));
    stop(0);
}

}  // namespace sim
