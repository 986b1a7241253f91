// A headless polling window: nothing is drawn, and the test plays the
// message loop, the timer and the user at the folder dialog.
#include <algorithm>

#include "platform/headless/headless_state.h"

namespace platform {
namespace {

class HeadlessWindow final : public Window {
public:
    HeadlessWindow(const WindowSpec& spec, WindowEvents& events) : events(events)
    {
        state.spec = spec;
        state.caption = spec.caption;
        registry().push_back(this);
    }
    ~HeadlessWindow() override
    {
        headless::detail::note_call("Window::~Window");
        auto& all = registry();
        all.erase(std::remove(all.begin(), all.end(), this), all.end());
    }

    bool set_timer(bool enabled, unsigned interval_ms) override
    {
        headless::detail::note_call("Window::set_timer");
        state.timer_enabled = enabled;
        state.timer_interval = enabled ? interval_ms : 0;
        return true;
    }
    void set_position(int left, int top) override
    {
        headless::detail::note_call("Window::set_position");
        state.left = left;
        state.top = top;
    }
    void set_caption(const std::u16string& caption) override
    {
        headless::detail::note_call("Window::set_caption");
        state.caption = caption;
    }
    void set_color(std::uint32_t color) override
    {
        headless::detail::note_call("Window::set_color");
        state.color = color;
    }

    static std::vector<Window*>& registry()
    {
        static std::vector<Window*> windows;
        return windows;
    }

    WindowEvents& events;
    headless::WindowState state;
};

HeadlessWindow& headless_window(const Window* window)
{
    return *static_cast<HeadlessWindow*>(const_cast<Window*>(window));
}

}  // namespace

std::unique_ptr<Window> create_window(ModuleHandle, const WindowSpec& spec, WindowEvents& events)
{
    headless::detail::note_call("create_window");
    if (headless::detail::settings().refuse_windows)
        return nullptr;
    return std::make_unique<HeadlessWindow>(spec, events);
}

bool pick_folder(WindowHandle owner, std::u16string& path)
{
    headless::detail::note_call("pick_folder");
    headless::folder_dialog_calls().push_back({owner, path});
    auto& answer = headless::detail::settings().folder_answer;
    if (!answer)
        return false;
    path = *answer;
    return true;
}

namespace headless {

// cppcheck-suppress unusedFunction ; steered by the native tests
std::vector<Window*> windows()
{
    return HeadlessWindow::registry();
}

// cppcheck-suppress unusedFunction ; steered by the native tests
const WindowState& state(const Window* window)
{
    return headless_window(window).state;
}

// cppcheck-suppress unusedFunction ; steered by the native tests
bool deliver_message(Window* window, unsigned message)
{
    return headless_window(window).events.on_message(message, 0, 0);
}

// cppcheck-suppress unusedFunction ; steered by the native tests
void deliver_tick(Window* window)
{
    headless_window(window).events.on_timer();
}

// cppcheck-suppress unusedFunction ; steered by the native tests
void show(Window* window)
{
    headless_window(window).events.on_show();
}

// cppcheck-suppress unusedFunction ; steered by the native tests
void refuse_windows(bool refuse)
{
    detail::settings().refuse_windows = refuse;
}

// cppcheck-suppress unusedFunction ; steered by the native tests
void answer_folder_dialog(std::optional<std::u16string> folder)
{
    detail::settings().folder_answer = std::move(folder);
}

std::vector<FolderDialogCall>& folder_dialog_calls()
{
    static std::vector<FolderDialogCall> calls;
    return calls;
}

void reset()
{
    detail::settings() = {};
    folder_dialog_calls().clear();
    set_decimal_separator(u'.');
    file_api() = native_file_api();
}

}  // namespace headless
}  // namespace platform
