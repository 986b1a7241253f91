// The hidden polling window: a top-level tool window owned by the viewer's
// main window, with a timer and its own background colour.
#include <windows.h>

#include <cstdint>
#include <vector>

#include "platform/platform.h"
#include "platform/win32/wide.h"

namespace platform {
namespace {

constexpr UINT_PTR poll_timer_id = 1;

// The claim's parts as window properties, which any program on the desktop
// reads with GetPropW (docs/protocol.md); a HANDLE holds 64 bits on x64.
constexpr const wchar_t* claim_folder_property = L"Fenwa.exchange.folder";
constexpr const wchar_t* claim_since_property = L"Fenwa.exchange.since";

// Posted to the other windows of the class when a claim changes.
UINT claims_changed_message()
{
    static const UINT message = RegisterWindowMessageW(L"Fenwa.exchange.claims");
    return message;
}

using win32::wide;

class Win32Window final : public Window {
public:
    // Check created() before use: the system may refuse the window.
    Win32Window(HINSTANCE module, const WindowSpec& spec, WindowEvents& events)
        : module(module), class_name(spec.class_name), events(events)
    {
        register_class();
        const DWORD style = WS_CAPTION | WS_SYSMENU;   // not WS_CHILD: owned, not inside
        const DWORD ex_style = WS_EX_TOOLWINDOW;
        RECT frame{0, 0, spec.client_width, spec.client_height};
        AdjustWindowRectEx(&frame, style, FALSE, ex_style);
        hwnd = CreateWindowExW(ex_style, wide(class_name), wide(spec.caption), style, 0, 0,
                               frame.right - frame.left, frame.bottom - frame.top,
                               static_cast<HWND>(spec.owner), nullptr, module, this);
        // The window's procedure lies in this module: while the window exists
        // the module holds itself loaded, so that a viewer that frees it
        // without unloading the plug-in leaves no window pointing into freed
        // code, and its entry routine never has a window to destroy.
        if (hwnd && !GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                                        reinterpret_cast<LPCWSTR>(&Win32Window::procedure), &held_module)) {
            DestroyWindow(hwnd);
            hwnd = nullptr;
        }
    }

    bool created() const { return hwnd != nullptr; }

    ~Win32Window() override
    {
        if (hwnd) {
            KillTimer(hwnd, poll_timer_id);
            RemovePropW(hwnd, claim_folder_property);
            RemovePropW(hwnd, claim_since_property);
            SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
            DestroyWindow(hwnd);
        }
        if (brush)
            DeleteObject(brush);
        // The class points into this DLL, which may be unloaded next.
        UnregisterClassW(wide(class_name), module);
        // The viewer, which called into the plug-in to get here, holds the
        // module too: this never frees the code that runs it.
        if (held_module)
            FreeLibrary(held_module);
    }


    bool set_timer(bool enabled, unsigned interval_ms) override
    {
        if (enabled)
            return SetTimer(hwnd, poll_timer_id, interval_ms, nullptr) != 0;
        KillTimer(hwnd, poll_timer_id);   // fails only when it was not running: stopped all the same
        return true;
    }

    void set_position(int left, int top) override
    {
        SetWindowPos(hwnd, nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }

    void set_caption(const std::u16string& caption) override
    {
        SetWindowTextW(hwnd, wide(caption));
    }

    void set_color(std::uint32_t color) override
    {
        if (brush)
            DeleteObject(brush);
        brush = CreateSolidBrush(color);
        InvalidateRect(hwnd, nullptr, TRUE);
    }

    ExchangeClaim set_claim(ExchangeClaim claim) override
    {
        claim.window = claim.folder == 0 ? 0 : reinterpret_cast<std::uintptr_t>(hwnd);
        if (claim.folder == 0) {
            RemovePropW(hwnd, claim_folder_property);
            RemovePropW(hwnd, claim_since_property);
        } else {
            SetPropW(hwnd, claim_folder_property, reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(claim.folder)));
            SetPropW(hwnd, claim_since_property, reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(claim.since)));
        }
        // Posted, never sent: a viewer that does not answer cannot hold this one up.
        for (HWND other : other_windows())
            PostMessageW(other, claims_changed_message(), 0, 0);
        return claim;
    }

    std::vector<ExchangeClaim> other_claims() const override
    {
        std::vector<ExchangeClaim> claims;
        for (HWND other : other_windows()) {
            const auto folder = reinterpret_cast<std::uintptr_t>(GetPropW(other, claim_folder_property));
            if (folder == 0)
                continue;
            const auto since = reinterpret_cast<std::uintptr_t>(GetPropW(other, claim_since_property));
            claims.push_back({folder, since, reinterpret_cast<std::uintptr_t>(other)});
        }
        return claims;
    }

private:
    // The other top-level windows of this class on the desktop: the
    // polling windows of the user's other viewers.
    std::vector<HWND> other_windows() const
    {
        std::vector<HWND> windows;
        for (HWND found = nullptr; (found = FindWindowExW(nullptr, found, wide(class_name), nullptr)) != nullptr;)
            if (found != hwnd)
                windows.push_back(found);
        return windows;
    }

    void register_class()
    {
        WNDCLASSEXW window_class{};
        window_class.cbSize = sizeof(window_class);
        window_class.lpfnWndProc = &Win32Window::procedure;
        window_class.hInstance = module;
        window_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        window_class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
        window_class.lpszClassName = wide(class_name);
        RegisterClassExW(&window_class);   // already registered by an earlier window: fine
    }

    static LRESULT CALLBACK procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam)
    {
        if (message == WM_NCCREATE) {
            auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
            SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
        }
        auto* self = reinterpret_cast<Win32Window*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
        if (!self)
            return DefWindowProcW(hwnd, message, wparam, lparam);
        if (self->events.on_message(message, wparam, lparam))
            return 0;
        if (message == claims_changed_message() && message != 0) {
            self->events.on_claims_changed();
            return 0;
        }
        switch (message) {
        case WM_TIMER:
            if (wparam == poll_timer_id) {
                self->events.on_timer();
                return 0;
            }
            break;
        case WM_SHOWWINDOW:
            if (wparam)
                self->events.on_show();
            break;
        case WM_ERASEBKGND:
            if (self->brush) {
                RECT client;
                GetClientRect(hwnd, &client);
                FillRect(reinterpret_cast<HDC>(wparam), &client, self->brush);
                return 1;
            }
            break;
        case WM_CLOSE:
            ShowWindow(hwnd, SW_HIDE);   // the plug-in owns the window's life
            return 0;
        }
        return DefWindowProcW(hwnd, message, wparam, lparam);
    }

    HINSTANCE module;
    std::u16string class_name;
    WindowEvents& events;
    HWND hwnd = nullptr;
    HBRUSH brush = nullptr;
    HMODULE held_module = nullptr;
};

}  // namespace

std::unique_ptr<Window> create_window(ModuleHandle module, const WindowSpec& spec, WindowEvents& events)
{
    auto window = std::make_unique<Win32Window>(static_cast<HINSTANCE>(module), spec, events);
    if (!window->created())
        return nullptr;   // its destructor gives the class back
    return window;
}

}  // namespace platform
