// The tests' steering of the headless backend (headless_testing/headless.h),
// over the state the backend keeps for it (platform/headless/headless_state.h).
#include "headless_testing/headless.h"

#include "platform/headless/headless_state.h"

namespace platform::headless {

using detail::settings;

// cppcheck-suppress unusedFunction ; steered by the native tests
void set_module_file_name(std::optional<std::u16string> name)
{
    settings().module_file_name = std::move(name);
}

// cppcheck-suppress unusedFunction ; steered by the native tests
void set_known_folder(KnownFolder folder, std::optional<std::u16string> path)
{
    (folder == KnownFolder::local_app_data ? settings().local_app_data : settings().common_app_data) =
        std::move(path);
}

// cppcheck-suppress unusedFunction ; steered by the native tests
void set_decimal_separator(char16_t separator)
{
    settings().decimal_separator = separator;
}

// cppcheck-suppress unusedFunction ; steered by the native tests
std::string native_path(const std::u16string& path)
{
    return detail::native_path(path);
}

// cppcheck-suppress unusedFunction ; steered by the native tests
void refuse_windows(bool refuse)
{
    settings().refuse_windows = refuse;
}

// cppcheck-suppress unusedFunction ; steered by the native tests
void refuse_timers(bool refuse)
{
    settings().refuse_timers = refuse;
}

// cppcheck-suppress unusedFunction ; steered by the native tests
void run_during_folder_dialog(std::function<void()> loop)
{
    settings().during_folder_dialog = std::move(loop);
}

// cppcheck-suppress unusedFunction ; steered by the native tests
void deliver_claims_changed(Window* window)
{
    detail::events(window).on_claims_changed();
}

// cppcheck-suppress unusedFunction ; steered by the native tests
void set_foreign_claims(std::vector<ExchangeClaim> claims)
{
    settings().foreign_claims = std::move(claims);
}

// cppcheck-suppress unusedFunction ; steered by the native tests
int dropped_events()
{
    return settings().dropped_events;
}

// cppcheck-suppress unusedFunction ; steered by the native tests
std::vector<Window*> windows()
{
    return detail::windows();
}

// cppcheck-suppress unusedFunction ; steered by the native tests
WindowState state(const Window* window)
{
    return detail::record(window);
}

// cppcheck-suppress unusedFunction ; steered by the native tests
bool deliver_message(Window* window, unsigned message)
{
    return detail::events(window).on_message(message, 0, 0);
}

// cppcheck-suppress unusedFunction ; steered by the native tests
void deliver_tick(Window* window)
{
    detail::events(window).on_timer();
}

// cppcheck-suppress unusedFunction ; steered by the native tests
void show(Window* window)
{
    detail::events(window).on_show();
}

// cppcheck-suppress unusedFunction ; steered by the native tests
void answer_folder_dialog(std::optional<std::u16string> folder)
{
    settings().folder_answer = std::move(folder);
}

// cppcheck-suppress unusedFunction ; steered by the native tests
std::vector<FolderDialogCall> folder_dialog_calls()
{
    return settings().folder_dialog_calls;
}

// cppcheck-suppress unusedFunction ; steered by the native tests
void record_calls()
{
    settings().recording = true;
}

// cppcheck-suppress unusedFunction ; steered by the native tests
const std::vector<std::string>& recorded_calls()
{
    return settings().calls;
}

// cppcheck-suppress unusedFunction ; steered by the native tests
void reset()
{
    settings() = {};
    file_api() = native_file_api();
}

}  // namespace platform::headless
