"""Message 1025 to the plug-in's polling window, so that it reads the files now."""
import sys

WINDOW_CLASS = "Tfrm_fenwa"
READ_NOW_MESSAGE = 0x0400 + 1   # WM_USER + 1


def poke() -> bool:
    """Posts message 1025 to the plug-in's window (the top-level window of class
    Tfrm_fenwa). True when it was posted; False when there is no such window,
    when the message was refused, and on systems other than Windows. Without
    it the plug-in still reads the files at its next one-second poll while
    the exchange is switched on."""
    if sys.platform != "win32":
        return False
    import ctypes
    from ctypes import wintypes

    user32 = ctypes.WinDLL("user32", use_last_error=True)
    user32.FindWindowW.argtypes = [wintypes.LPCWSTR, wintypes.LPCWSTR]
    user32.FindWindowW.restype = wintypes.HWND
    user32.PostMessageW.argtypes = [wintypes.HWND, wintypes.UINT, wintypes.WPARAM, wintypes.LPARAM]
    user32.PostMessageW.restype = wintypes.BOOL
    window = user32.FindWindowW(WINDOW_CLASS, None)
    return bool(window) and bool(user32.PostMessageW(window, READ_NOW_MESSAGE, 0, 0))
