/*
 * Finds the plug-in's windows and reads their background colour. It enumerates every top-level
 * window and keeps those of this process whose class is Tfrm_fenwa. It reads a window's background
 * colour by letting the window paint into a small off-screen bitmap and sampling its centre.
 */
#include "tools/viewer-sim/plugin_window.h"

namespace sim {

namespace {

BOOL CALLBACK collect(HWND window, LPARAM list)
{
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    wchar_t name[64] = {};
    GetClassNameW(window, name, 64);
    // The process check keeps out the windows of other simulators on the same desktop. The class
    // name is compared exactly.
    if (process == GetCurrentProcessId() && std::wstring(name) == L"Tfrm_fenwa")
        reinterpret_cast<std::vector<HWND>*>(list)->push_back(window);
    // Returning TRUE continues the enumeration, so every matching window is collected.
    return TRUE;
}

}  // namespace

HWND find_plugin_window()
{
    // EnumWindows reports windows in Z order, topmost first.
    std::vector<HWND> windows = plugin_windows();   // top to bottom
    return windows.empty() ? nullptr : windows.front();
}

std::vector<HWND> plugin_windows()
{
    std::vector<HWND> windows;
    EnumWindows(collect, reinterpret_cast<LPARAM>(&windows));
    return windows;
}

long long background_color(HWND window)
{
    // This fixed colour fills the bitmap first. If the centre pixel still holds it after the
    // window has painted, the window drew nothing there.
    constexpr COLORREF sentinel = RGB(0x12, 0x34, 0x56);
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    // 16 by 16 pixels at 32 bits. Only the centre pixel (8, 8) is read.
    info.bmiHeader.biWidth = 16;
    info.bmiHeader.biHeight = 16;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(memory, bitmap);
    RECT all{0, 0, 16, 16};
    HBRUSH fill = CreateSolidBrush(sentinel);
    FillRect(memory, &all, fill);
    DeleteObject(fill);
    // WM_ERASEBKGND is tried first. If it leaves the sentinel, WM_PRINTCLIENT asks the window to
    // erase and paint its client area into the bitmap.
    SendMessageW(window, WM_ERASEBKGND, reinterpret_cast<WPARAM>(memory), 0);
    COLORREF color = GetPixel(memory, 8, 8);
    if (color == sentinel) {
        SendMessageW(window, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(memory), PRF_CLIENT | PRF_ERASEBKGND);
        color = GetPixel(memory, 8, 8);
    }
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    // A COLORREF is at most 24 bits, so -1 cannot be mistaken for a real colour.
    return color == sentinel ? -1 : static_cast<long long>(color);
}

}  // namespace sim
