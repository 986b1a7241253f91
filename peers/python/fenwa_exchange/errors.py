"""The errors of the exchange folder: each names the folder or the file.

A missing file is no error (it reads as None). A missing exchange folder, a
file that cannot be read (a folder in its place, no permission) and a write
that fails raise an ExchangeError, an OSError whose filename is the folder or
the exchange file (never a temporary file) and whose str() says what failed.
"""
import errno
import os


class ExchangeError(OSError):
    """An exchange file that cannot be read or written: str() is "cannot read
    PATH: REASON" or "cannot write PATH: REASON"."""

    def __init__(self, action: str, filename, reason: str, code: int = errno.EIO):
        super().__init__(code, reason, os.fspath(filename))
        self.action = action

    def __str__(self):
        return "%s %s: %s" % (self.action, self.filename, self.strerror)


class ExchangeFolderNotFound(ExchangeError, FileNotFoundError):
    """The exchange folder does not exist (or is no folder): str() is
    "exchange folder not found: FOLDER"."""

    def __init__(self, folder):
        super().__init__("exchange folder not found", folder, "no such folder", errno.ENOENT)

    def __str__(self):
        return "exchange folder not found: %s" % self.filename


def folder_of(path: str) -> str:
    return os.path.dirname(path) or os.curdir


def require_folder(folder) -> None:
    if not os.path.isdir(folder):
        raise ExchangeFolderNotFound(folder)


def reason(path: str, error: OSError) -> str:
    """Why `path` could not be used, in words."""
    if os.path.isdir(path):
        return "it is a folder"
    return error.strerror or str(error)


def cannot(action: str, path: str, error: OSError) -> ExchangeError:
    return ExchangeError(action, path, reason(path, error), error.errno or errno.EIO)
