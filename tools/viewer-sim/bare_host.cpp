// bare-host: a host that exports none of the viewer's functions. It loads
// fenwa.dll, calls its five exports, pokes its polling window and unloads it,
// twice; exit code 0 when the plug-in got through all of it.
#include "host/viewer_records.h"

#include <windows.h>
#include <ole2.h>

#include <cstdio>
#include <string>

namespace {

// Runs as the process's unhandled-exception filter. It prints the code and address, flushes so the
// line is not lost, and exits with 3, apart from 0 for ok and 1 for failed.
LONG WINAPI report_crash(EXCEPTION_POINTERS* info)
{
    std::printf("bare-host: CRASH, exception 0x%08lX at %p\n", info->ExceptionRecord->ExceptionCode,
                info->ExceptionRecord->ExceptionAddress);
    std::fflush(stdout);
    ExitProcess(3);
}

// Dispatches this thread's messages for at least the given time, waking every 20 ms or on input.
// The do-while makes at least one pass, so windows the plug-in made on this thread receive their
// messages.
void pump(DWORD milliseconds)
{
    ULONGLONG deadline = GetTickCount64() + milliseconds;
    MSG message;
    do {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    } while (GetTickCount64() < deadline);
}

// Looks up an export by name into a function pointer of type F, logs found or MISSING, and returns
// whether it exists.
template <class F>
bool find(HMODULE module, const char* name, F& target)
{
    target = reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module, name)));
    std::printf("bare-host: export %s %s\n", name, target ? "found" : "MISSING");
    return target != nullptr;
}

// One load-use-unload round. It returns false on a failed load, any missing export, or a reported
// version other than 5.9; a crash instead ends the process through report_crash.
bool cycle(const std::wstring& path, HWND main_window, int round)
{
    HMODULE module = LoadLibraryW(path.c_str());
    if (!module) {
        std::printf("bare-host: LoadLibrary failed (error %lu)\n", GetLastError());
        return false;
    }
    void (*get_api_verion)(const viewer::ApiVersion*, viewer::ApiVersion*);
    void (*get_plugin_info)(viewer::PluginInfo*);
    void (*on_plugin_load)(void*, bool, HWND);
    void (*on_plugin_unload)();
    void (*on_gui_colors_change)();
    // Bitwise & instead of && makes every lookup run and be logged, even after one export is
    // missing.
    bool all = find(module, "get_api_verion", get_api_verion) & find(module, "get_plugin_info", get_plugin_info) &
               find(module, "on_plugin_load", on_plugin_load) & find(module, "on_plugin_unload", on_plugin_unload) &
               find(module, "on_gui_colors_change", on_gui_colors_change);
    if (!all)
        return false;

    // plugin_version starts at -1.-1, so a plug-in that never writes it fails the version check at
    // the end.
    viewer::ApiVersion host_version{5, 9}, plugin_version{-1, -1};
    get_api_verion(&host_version, &plugin_version);
    std::printf("bare-host: round %d: plug-in version %d.%d\n", round, plugin_version.major, plugin_version.minor);
    viewer::PluginInfo info{};
    get_plugin_info(&info);
    int handle_target = 0;
    on_plugin_load(&handle_target, false, main_window);
    on_gui_colors_change();
    // The window is found by its class name; a missing window is logged but does not fail the
    // round.
    HWND window = FindWindowW(L"Tfrm_fenwa", nullptr);
    std::printf("bare-host: Tfrm_fenwa %s\n", window ? "found" : "not found");
    if (window) {
        // The sent message is handled before SendMessageW returns, and the posted one is handled
        // during the pump below.
        PostMessageW(window, WM_USER + 1, 0, 0);
        SendMessageW(window, WM_USER + 1, 0, 0);
        ShowWindow(window, SW_SHOWNOACTIVATE);
    }
    // Pumping before unload lets queued messages reach the plug-in's window while it is loaded,
    // and the short pump after unload drains late ones before FreeLibrary.
    pump(300);
    on_plugin_unload();
    pump(50);
    FreeLibrary(module);
    bool ok = plugin_version.major == 5 && plugin_version.minor == 9;
    if (!ok)
        std::printf("bare-host: expected version 5.9\n");
    return ok;
}

}  // namespace

int main(int argc, char** argv)
{
    SetUnhandledExceptionFilter(report_crash);
    OleInitialize(nullptr);
    std::wstring path;
    if (argc > 1) {
        std::string arg = argv[1];
        // For example, /tmp/x/fenwa.dll becomes Z:\tmp\x\fenwa.dll.
        if (!arg.empty() && arg[0] == '/') {   // a Linux path, seen through Wine's drive Z:
            for (char& c : arg)
                if (c == '/')
                    c = '\\';
            arg = "Z:" + arg;
        }
        // Each byte becomes one wide character, so a non-ASCII byte is taken as its ISO 8859-1
        // value.
        path.assign(arg.begin(), arg.end());
    } else {
        wchar_t buffer[MAX_PATH] = {};
        GetModuleFileNameW(nullptr, buffer, MAX_PATH);
        path = buffer;
        // Keeps everything through the last backslash, so C:\sim\bare-host.exe gives
        // C:\sim\fenwa.dll.
        path = path.substr(0, path.find_last_of(L'\\') + 1) + L"fenwa.dll";
    }
    // A plain window using the default procedure serves as the main window handed to
    // on_plugin_load.
    WNDCLASSW window_class{};
    window_class.lpfnWndProc = DefWindowProcW;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.lpszClassName = L"FenwaBareHostMain";
    RegisterClassW(&window_class);
    HWND main_window = CreateWindowExW(0, L"FenwaBareHostMain", L"bare host", WS_OVERLAPPEDWINDOW, 0, 0, 800, 600,
                                       nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    // The second round runs only if the first passed, and it checks that the plug-in loads and
    // works again after a full unload.
    bool ok = cycle(path, main_window, 1) && cycle(path, main_window, 2);
    std::printf("bare-host: %s\n", ok ? "ok" : "FAILED");
    std::fflush(stdout);
    ExitProcess(ok ? 0 : 1);
}
