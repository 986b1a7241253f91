#include "tools/viewer-sim/dialog_watcher.h"

#include "tools/viewer-sim/text.h"

#include <windows.h>

#include <deque>
#include <mutex>
#include <set>

namespace sim {

namespace {

std::mutex guard;
std::deque<DialogAnswer> answers;
std::vector<std::string> reports;
std::set<HWND> answered;

constexpr int file_name_edit_id = 0x480;    // edt1: Wine's item dialog
constexpr int file_name_combo_id = 0x47C;   // cmb13: the Windows dialog keeps its edit box inside

BOOL CALLBACK find_dialog(HWND window, LPARAM found)
{
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    wchar_t name[16] = {};
    GetClassNameW(window, name, 16);
    if (process == GetCurrentProcessId() && std::wstring(name) == L"#32770") {
        std::lock_guard lock(guard);
        if (!answered.count(window)) {
            *reinterpret_cast<HWND*>(found) = window;
            return FALSE;
        }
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
        answered.insert(dialog);
        expected = !answers.empty();
        if (expected) {
            next = answers.front();
            answers.pop_front();
        }
    }
    std::string report;
    if (next.cancel) {
        PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
        report = expected ? "folder dialog cancelled" : "UNEXPECTED folder dialog cancelled";
    } else if (HWND box = file_name_box(dialog)) {
        std::wstring path = to_wide(next.path);
        SendMessageW(box, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(path.c_str()));
        PostMessageW(dialog, WM_COMMAND, IDOK, 0);
        report = "folder dialog: entered " + quote(utf16_to_utf8(next.path)) + " and confirmed";
    } else {
        PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
        report = "folder dialog has no file-name box: cancelled";
    }
    std::lock_guard lock(guard);
    reports.push_back(report);
}

DWORD WINAPI watch(void*)
{
    for (;;) {
        HWND dialog = nullptr;
        EnumWindows(find_dialog, reinterpret_cast<LPARAM>(&dialog));
        if (dialog)
            answer(dialog);
        {
            // Forget closed dialogs: a later one may get the same handle.
            std::lock_guard lock(guard);
            std::erase_if(answered, [](HWND window) { return !IsWindow(window); });
        }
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
