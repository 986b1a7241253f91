// Settings of the headless backend shared by its source files.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/headless/headless.h"

namespace platform::headless::detail {
struct Settings {
    std::optional<std::u16string> module_file_name;
    std::optional<std::u16string> local_app_data;
    std::optional<std::u16string> common_app_data;
    std::optional<std::u16string> folder_answer;
    int dropped_events = 0;
    bool refuse_windows = false;
    bool recording = false;
    std::vector<std::string> calls;
};
Settings& settings();
// Adds `name` to the record while one is asked for.
void note_call(const char* name);
std::u16string from_native_path(const std::string& path);
}  // namespace platform::headless::detail
