// A headless polling window: nothing is drawn, and the test plays the
// message loop, the timer and the user at the folder dialog (tests/headless).
#include <algorithm>
#include <utility>

#include "platform/headless/headless_state.h"

namespace platform {
namespace {

// Stands in for a system window by keeping in `record` what the core last set on it; the shared
// registry lets windows read each other's claims and lets the tests reach every window alive.
class HeadlessWindow final : public Window {
public:
    // Registration happens here, so a window is visible to other_claims and windows() from its
    // construction until its destruction.
    HeadlessWindow(const WindowSpec& spec, WindowEvents& events) : events(events)
    {
        record.spec = spec;
        record.caption = spec.caption;
        registry().push_back(this);
    }
    // Leaving the registry here means other_claims never reads a destroyed window's record.
    ~HeadlessWindow() override
    {
        headless::detail::note_call("Window::~Window");
        auto& all = registry();
        all.erase(std::remove(all.begin(), all.end(), this), all.end());
    }

    bool set_timer(bool enabled, unsigned interval_ms) override
    {
        headless::detail::note_call("Window::set_timer");
        if (enabled && headless::detail::settings().refuse_timers)
            return false;   // as SetTimer failing; the record stays as it was
        record.timer_enabled = enabled;
        // A stopped timer reports interval 0, whatever was asked.
        record.timer_interval = enabled ? interval_ms : 0;
        return true;
    }
    void set_position(int left, int top) override
    {
        headless::detail::note_call("Window::set_position");
        record.left = left;
        record.top = top;
    }
    void set_caption(const std::u16string& caption) override
    {
        headless::detail::note_call("Window::set_caption");
        record.caption = caption;
    }
    void set_color(std::uint32_t color) override
    {
        headless::detail::note_call("Window::set_color");
        record.color = color;
    }
    ExchangeClaim set_claim(ExchangeClaim claim) override
    {
        headless::detail::note_call("Window::set_claim");
        // The window's own address tells claims with equal `since` apart; a withdrawal (folder 0)
        // carries window 0.
        claim.window = claim.folder == 0 ? 0 : reinterpret_cast<std::uintptr_t>(this);
        record.claim = claim;
        // The count grows on every call, withdrawals and unchanged claims included; no other
        // window's on_claims_changed is called from here.
        ++record.claim_changes_told;
        return claim;
    }
    std::vector<ExchangeClaim> other_claims() const override
    {
        headless::detail::note_call("Window::other_claims");
        // The claims the tests set for other processes come first, then those of the other live
        // windows, skipping this window and those without a claim.
        std::vector<ExchangeClaim> claims = headless::detail::settings().foreign_claims;
        for (const Window* other : registry())
            if (other != this) {
                // The cast holds because only this class's constructor adds to the registry.
                const ExchangeClaim& claim = static_cast<const HeadlessWindow*>(other)->record.claim;
                if (claim.folder != 0)
                    claims.push_back(claim);
            }
        return claims;
    }

    // A function-local static, so it exists before the first window registers; windows are
    // appended at construction, which keeps them oldest first.
    static std::vector<Window*>& registry()
    {
        static std::vector<Window*> windows;
        return windows;
    }

    WindowEvents& events;
    headless::WindowRecord record;
};

// Precondition: `window` came from create_window of this backend.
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
    auto& settings = headless::detail::settings();
    // The call is logged with the preset before the hook runs, so the hook can already see it.
    settings.folder_dialog_calls.push_back({owner, path});
    if (settings.during_folder_dialog)
        std::exchange(settings.during_folder_dialog, nullptr)();
    // With no answer set, `path` keeps its preset and the call acts as a cancel.
    if (!settings.folder_answer)
        return false;
    path = *settings.folder_answer;
    return true;
}

namespace headless::detail {

const std::vector<Window*>& windows()
{
    return HeadlessWindow::registry();
}

const WindowRecord& record(const Window* window)
{
    return headless_window(window).record;
}

WindowEvents& events(const Window* window)
{
    return headless_window(window).events;
}

}  // namespace headless::detail
}  // namespace platform
