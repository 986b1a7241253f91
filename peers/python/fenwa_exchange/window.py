"""Message 1025 to the plug-in's polling window, so that it reads the files now.

Every viewer of a user may run the plug-in on the same folder. The viewer
switched on last holds the exchange of its folder, and the others, switched
off, take nothing from it; each plug-in window shows the identity of the
folder it holds as its window property "Fenwa.exchange.folder"."""
import os
import stat
import struct
import sys

WINDOW_CLASS = "Tfrm_fenwa"
READ_NOW_MESSAGE = 0x0400 + 1   # WM_USER + 1
FOLDER_PROPERTY = "Fenwa.exchange.folder"


def _fnv1a(data: bytes) -> int:
    value = 0xcbf29ce484222325
    for byte in data:
        value = ((value ^ byte) * 0x100000001b3) & 0xFFFFFFFFFFFFFFFF
    return value or 1   # 0 means no folder


def file_system_identity(volume_serial: int, file_index: int) -> int:
    """The identity of a folder as the file system knows it: FNV-1a over
    its volume's serial number (4 bytes) and its file index (8 bytes), low
    bytes first, as GetFileInformationByHandle reports them."""
    return _fnv1a(struct.pack("<IQ", volume_serial & 0xFFFFFFFF, file_index & 0xFFFFFFFFFFFFFFFF))


def path_identity(path: str) -> int:
    """The identity of a folder that cannot be opened, from its path alone:
    the same for every spelling that differs in '/' or '\\', ASCII letter
    case, '.' and '..' steps or backslashes at the end. FNV-1a over the
    UTF-16 units of the normalised path, low byte first."""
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
    return _fnv1a(normalised.encode("utf-16-le", "surrogatepass"))


def _windows_file_id(path: str):
    import ctypes
    from ctypes import wintypes

    class _Information(ctypes.Structure):
        _fields_ = [("attributes", wintypes.DWORD), ("created", wintypes.FILETIME),
                    ("accessed", wintypes.FILETIME), ("written", wintypes.FILETIME),
                    ("volume_serial", wintypes.DWORD), ("size_high", wintypes.DWORD),
                    ("size_low", wintypes.DWORD), ("links", wintypes.DWORD),
                    ("index_high", wintypes.DWORD), ("index_low", wintypes.DWORD)]

    kernel32 = ctypes.WinDLL("kernel32", use_last_error=True)
    kernel32.CreateFileW.argtypes = [wintypes.LPCWSTR, wintypes.DWORD, wintypes.DWORD, ctypes.c_void_p,
                                     wintypes.DWORD, wintypes.DWORD, wintypes.HANDLE]
    kernel32.CreateFileW.restype = wintypes.HANDLE
    kernel32.GetFileInformationByHandle.argtypes = [wintypes.HANDLE, ctypes.POINTER(_Information)]
    kernel32.CloseHandle.argtypes = [wintypes.HANDLE]
    FILE_READ_ATTRIBUTES, SHARE_ALL, OPEN_EXISTING, BACKUP_SEMANTICS = 0x80, 0x7, 3, 0x02000000
    handle = kernel32.CreateFileW(path, FILE_READ_ATTRIBUTES, SHARE_ALL, None, OPEN_EXISTING, BACKUP_SEMANTICS, None)
    if handle is None or handle == wintypes.HANDLE(-1).value:
        return None
    try:
        information = _Information()
        if not kernel32.GetFileInformationByHandle(handle, ctypes.byref(information)):
            return None
        if not information.attributes & 0x10:   # FILE_ATTRIBUTE_DIRECTORY
            return None
        return information.volume_serial, information.index_high << 32 | information.index_low
    finally:
        kernel32.CloseHandle(handle)


def folder_identity(path) -> int:
    """The identity of a folder as the plug-in shows it: the same however the
    folder is spelled, through a link, a junction, a mapped drive, a short
    name or a \\\\?\\ path: the file system's identity of the folder; where
    it cannot be opened, its path's (path_identity). Never 0. (Off Windows,
    the device and inode stand for the volume and the index.)"""
    path = os.fspath(path)
    if sys.platform == "win32":
        found = _windows_file_id(path) if path else None
    else:
        try:
            status = os.stat(path) if path else None
            found = (status.st_dev, status.st_ino) if status and stat.S_ISDIR(status.st_mode) else None
        except OSError:
            found = None
    return file_system_identity(*found) if found else path_identity(path)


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
