"""Message 1025 to the plug-in's polling window, so that it reads the files now.

Every viewer of a user may run the plug-in on the same folder. The viewer
switched on last holds the exchange of its folder, and the others, switched
off, take nothing from it; each plug-in window shows the identity of the
folder it holds as its window property "Fenwa.exchange.folder"."""
import os
import sys

WINDOW_CLASS = "Tfrm_fenwa"
READ_NOW_MESSAGE = 0x0400 + 1   # WM_USER + 1
FOLDER_PROPERTY = "Fenwa.exchange.folder"


def folder_identity(path: str) -> int:
    """The identity of a folder as the plug-in shows it: the same for every
    spelling of the folder ('/' or '\\', ASCII letter case, '.' and '..'
    steps, backslashes at the end), never 0. FNV-1a over the UTF-16 units of
    the normalised path, low byte first."""
    text = "".join("\\" if c == "/" else (c.upper() if "a" <= c <= "z" else c) for c in path)
    root, rest = "", text
    if text.startswith("\\\\"):
        server_end = text.find("\\", 2)
        share_end = -1 if server_end < 0 else text.find("\\", server_end + 1)
        cut = len(text) if share_end < 0 else share_end
        root, rest = text[:cut], text[cut:]
    steps = []
    for step in rest.split("\\"):
        if step == "..":
            if len(steps) > 1 or (len(steps) == 1 and root):   # never the drive nor the share
                steps.pop()
        elif step and step != ".":
            steps.append(step)
    normalised = root + ("\\" if root and steps else "") + "\\".join(steps)
    value = 0xcbf29ce484222325
    for byte in normalised.encode("utf-16-le"):
        value = ((value ^ byte) * 0x100000001b3) & 0xFFFFFFFFFFFFFFFF
    return value or 1


def window_to_poke(held, folder=0):
    """Of the plug-in windows found, each with the folder identity its exchange
    holds (0 while off): the index of the one to poke for `folder`: the one
    that holds it; else, for no folder (0), one that holds any; else the
    first. None when there is none."""
    if not held:
        return None
    for index, value in enumerate(held):
        if value and (not folder or value == folder):
            return index
    return 0


def poke(folder=None) -> bool:
    """Posts message 1025 to the viewer that holds the exchange of `folder`
    (any viewer when none does; with no folder, one whose exchange is on).
    True when it was posted; False when there is no plug-in window, when the
    message was refused, and on systems other than Windows. Without it the
    plug-in still reads the files at its next one-second poll while the
    exchange is switched on."""
    if sys.platform != "win32":
        return False
    import ctypes
    from ctypes import wintypes

    user32 = ctypes.WinDLL("user32", use_last_error=True)
    user32.FindWindowExW.argtypes = [wintypes.HWND, wintypes.HWND, wintypes.LPCWSTR, wintypes.LPCWSTR]
    user32.FindWindowExW.restype = wintypes.HWND
    user32.GetPropW.argtypes = [wintypes.HWND, wintypes.LPCWSTR]
    user32.GetPropW.restype = ctypes.c_void_p
    user32.PostMessageW.argtypes = [wintypes.HWND, wintypes.UINT, wintypes.WPARAM, wintypes.LPARAM]
    user32.PostMessageW.restype = wintypes.BOOL
    windows, held, found = [], [], None
    while True:
        found = user32.FindWindowExW(None, found, WINDOW_CLASS, None)
        if not found:
            break
        windows.append(found)
        held.append(user32.GetPropW(found, FOLDER_PROPERTY) or 0)
    chosen = window_to_poke(held, folder_identity(os.path.abspath(os.fspath(folder))) if folder else 0)
    return chosen is not None and bool(user32.PostMessageW(windows[chosen], READ_NOW_MESSAGE, 0, 0))
