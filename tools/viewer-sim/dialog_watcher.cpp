#include "tools/viewer-sim/dialog_watcher.h"

#include "tools/viewer-sim/text.h"

#include <windows.h>

#include <deque>
#include <mutex>

namespace sim {

namespace {

std::mutex guard;
std::deque<DialogAnswer> answers;
std::vector<std::string> reports;

constexpr int file_name_edit_id = 0x480;    // edt1: Wine's item dialog
constexpr int file_name_combo_id = 0x47C;   // cmb13: the Windows dialog keeps its edit box inside

BOOL CALLBACK find_dialog(HWND window, LPARAM found)
{
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    wchar_t name[16] = {};
    GetClassNameW(window, name, 16);
    if (process == GetCurrentProcessId() && std::wstring(name) == L"#32770") {
        *reinterpret_cast<HWND*>(found) = window;
        return FALSE;
    }
    return TRUE;
}

BOOL CALLBACK find_edit(HWND window, LPARAM found)
{
    wchar_t name[16] = {};
    GetClassNameW(window, name, 16);
    if (std::wstring(name) == L"Edit") {
        *reinterpret_cast<HWND*>(found) = window;
        return FALSE;
    }
    return TRUE;
}

HWND file_name_box(HWND dialog)
{
    if (HWND edit = GetDlgItem(dialog, file_name_edit_id))
        return edit;
    HWND edit = nullptr;
    if (HWND combo = GetDlgItem(dialog, file_name_combo_id))
        EnumChildWindows(combo, find_edit, reinterpret_cast<LPARAM>(&edit));
    if (!edit)
        EnumChildWindows(dialog, find_edit, reinterpret_cast<LPARAM>(&edit));
    return edit;
}

void answer(HWND dialog)
{
    // Give the dialog a moment to finish building its controls.
    Sleep(100);
    DialogAnswer next;
    bool expected;
    {
        std::lock_guard lock(guard);
        expected = !answers.empty();
        if (expected) {
            next = answers.front();
            answers.pop_front();
        }
    }
    // The report goes in before the dialog is told anything: the main thread
    // is blocked in the dialog until then and reads the reports right after.
    auto report = [](const std::string& text) {
        std::lock_guard lock(guard);
        reports.push_back(text);
    };
    if (next.cancel) {
        report(expected ? "folder dialog cancelled" : "UNEXPECTED folder dialog cancelled");
        PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
    } else if (HWND box = file_name_box(dialog)) {
        report("folder dialog: entered " + quote(utf16_to_utf8(next.path)) + " and confirmed");
        std::wstring path = to_wide(next.path);
        SendMessageW(box, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(path.c_str()));
        PostMessageW(dialog, WM_COMMAND, IDOK, 0);
    } else {
        report("UNEXPECTED folder dialog without a file-name box cancelled");
        PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
    }
    // Wait for the dialog to close before looking for the next one. One that
    // stays (it refused the path, or opened a message box) is cancelled with
    // whatever it opened, so that the plug-in's click returns.
    for (int waited = 0; IsWindow(dialog) && waited < 3000; waited += 10)
        Sleep(10);
    if (IsWindow(dialog))
        report("UNEXPECTED: the folder dialog stayed open after the answer; cancelled");
    while (IsWindow(dialog)) {
        HWND top = nullptr;
        EnumWindows(find_dialog, reinterpret_cast<LPARAM>(&top));
        PostMessageW(top ? top : dialog, WM_COMMAND, IDCANCEL, 0);
        Sleep(500);
    }
}

DWORD WINAPI watch(void*)
{
    for (;;) {
        HWND dialog = nullptr;
        EnumWindows(find_dialog, reinterpret_cast<LPARAM>(&dialog));
        if (dialog)
            answer(dialog);
        Sleep(30);
    }
}

}  // namespace

void start_dialog_watcher()
{
    CreateThread(nullptr, 0, watch, nullptr, 0, nullptr);
}

void queue_dialog_answer(const DialogAnswer& next)
{
    std::lock_guard lock(guard);
    answers.push_back(next);
}

void clear_dialog_answers()
{
    std::lock_guard lock(guard);
    answers.clear();
}

int dialog_answers_waiting()
{
    std::lock_guard lock(guard);
    return static_cast<int>(answers.size());
}

std::vector<std::string> take_dialog_reports()
{
    std::lock_guard lock(guard);
    std::vector<std::string> out;
    out.swap(reports);
    return out;
}

}  // namespace sim
