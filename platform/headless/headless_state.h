// The headless backend's own state, shared by its source files and by the
// tests' steering of it (tests/headless), which sets what the system reports
// and plays the window's messages. Nothing else may include it.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/headless/records.h"
#include "platform/platform.h"

namespace platform::headless::detail {
struct Settings {
    std::optional<std::u16string> module_file_name;
    std::optional<std::u16string> local_app_data;
    std::optional<std::u16string> common_app_data;
    char16_t decimal_separator = u'.';
    std::optional<std::u16string> folder_answer;   // the folder dialog's next answer; cancels when empty
    std::function<void()> during_folder_dialog;     // what the message loop runs while the dialog is open
    std::vector<FolderDialogCall> folder_dialog_calls;
    int dropped_events = 0;
    bool refuse_windows = false;
    bool refuse_timers = false;
    std::uint64_t clock_ms = 1000;
    // Claims of windows in other processes (other viewers), which the tests play.
    std::vector<ExchangeClaim> foreign_claims;
    bool recording = false;
    std::vector<std::string> calls;
};
Settings& settings();
// Adds `name` to the record while one is asked for.
void note_call(const char* name);
// Paths use '\' like Windows; each becomes '/' before a file or folder is opened.
std::string native_path(const std::u16string& path);
std::u16string from_native_path(const std::string& path);

// Every window alive now, oldest first.
const std::vector<Window*>& windows();
const WindowRecord& record(const Window* window);
WindowEvents& events(const Window* window);
}  // namespace platform::headless::detail
