"""The exchange folder's files: safe reads, and writes that replace a file in
one step."""
import errno
import os
import sys
import time
from typing import List, Optional

from . import codec, errors

MODEL_FILE = "File.fenwa"
SELECTION_FILE = "GUID.fenwa"
PROPERTIES_FILE = "Properties.fenwa"

# How long a write waits while the plug-in holds the file open (Windows
# refuses to replace an open file), and how often a read is tried
# again when it catches the plug-in in the middle of a write.
BUSY_TIMEOUT = 2.0
READ_ATTEMPTS = 10
RETRY_PAUSE = 0.01

# The plug-in writes its files in place: it empties a file on opening and
# fills it before closing, and creates Properties.fenwa before it asks the
# viewer for the properties. A read can catch a file empty or cut short with
# nothing in the bytes to tell, so the reads below hand a file over only once
# it has settled: two reads SETTLE seconds apart found the same bytes, and its
# size and time did not change in between. A file still changing after
# SETTLE_TIMEOUT is not handed over.
SETTLE = 0.1
SETTLE_TIMEOUT = 5.0


def exchange_file(folder, name: str) -> str:
    return os.path.join(os.fspath(folder), name)


def _same_file_state(a: os.stat_result, b: os.stat_result) -> bool:
    return (a.st_size, a.st_mtime_ns, a.st_ino) == (b.st_size, b.st_mtime_ns, b.st_ino)


def _looks_cut_short(data: bytes) -> bool:
    # The plug-in writes whole units and never ends a text inside a pair.
    if len(data) % 2:
        return True
    return len(data) >= 2 and 0xD8 <= data[-1] <= 0xDB


def read_bytes(path) -> Optional[bytes]:
    """The file's bytes, or None when it does not exist.

    A read that overlapped a write (the file changed meanwhile, or the bytes
    end in half a unit or half a pair) is tried again; after READ_ATTEMPTS the
    last bytes are returned as they are. Raises ExchangeFolderNotFound when
    the folder does not exist and ExchangeError when the file cannot be read.
    """
    path = os.fspath(path)
    data, refused = None, None
    for _ in range(READ_ATTEMPTS):
        try:
            before = os.stat(path)
            with open(path, "rb") as f:
                data = f.read()
            after = os.stat(path)
        except (FileNotFoundError, NotADirectoryError):
            errors.require_folder(errors.folder_of(path))
            return None
        except PermissionError as error:
            if os.path.isdir(path):       # Windows refuses to open a folder
                raise errors.cannot("cannot read", path, error) from error
            refused = error               # Windows: being replaced right now
            time.sleep(RETRY_PAUSE)
            continue
        except OSError as error:
            raise errors.cannot("cannot read", path, error) from error
        if _same_file_state(before, after) and len(data) == after.st_size and not _looks_cut_short(data):
            return data
        time.sleep(RETRY_PAUSE)
    if data is None:
        raise errors.cannot("cannot read", path, refused) from refused
    return data


def _retry_while_busy(action) -> None:
    # Windows refuses to replace a file that another process has open
    # without delete sharing, as the plug-in has for a moment while it
    # reads or writes. Elsewhere a failure is final: nothing holds a file busy.
    deadline = time.monotonic() + (BUSY_TIMEOUT if sys.platform == "win32" else 0)
    while True:
        try:
            action()
            return
        except PermissionError:
            if time.monotonic() >= deadline:
                raise
            time.sleep(RETRY_PAUSE)


def replace_file(path, data: bytes) -> None:
    """Writes the whole file in one step: a temporary file in the same folder,
    renamed over the target. A reader sees the old bytes or the new ones,
    never a part. Raises ExchangeFolderNotFound when the folder does not
    exist and ExchangeError, naming the file, when it cannot be written; no
    temporary file is left then."""
    path = os.fspath(path)
    temporary = "%s.%s.tmp" % (path, os.urandom(6).hex())
    try:
        try:
            with open(temporary, "wb") as f:
                f.write(data)
        except (FileNotFoundError, NotADirectoryError):
            errors.require_folder(errors.folder_of(path))
            raise
        _retry_while_busy(lambda: os.replace(temporary, path))
    except BaseException as error:
        try:
            os.remove(temporary)
        except OSError:
            pass
        if isinstance(error, OSError) and not isinstance(error, errors.ExchangeError):
            raise errors.cannot("cannot write", path, error) from error
        raise


def _reading(path):
    """One read, with the file's state after it: what two reads compare."""
    data = read_bytes(path)
    try:
        state = os.stat(path)
        return data, (state.st_size, state.st_mtime_ns, state.st_ino)
    except OSError:
        return data, None


_UNSETTLED = object()


def try_read_settled(path, settle: float = SETTLE, timeout: float = SETTLE_TIMEOUT, pause=None):
    """The file's bytes once two reads `settle` seconds apart agree (None:
    no file); _UNSETTLED when it was still changing after `timeout`. `pause`
    (tests play the writer there) replaces the sleep between two reads."""
    path = os.fspath(path)
    if pause is None:
        if settle <= 0:
            return read_bytes(path)
        pause = lambda: time.sleep(settle)  # noqa: E731
    deadline = time.monotonic() + timeout
    last = _reading(path)
    while True:
        pause()
        now = _reading(path)
        if now == last:
            return now[0]
        if time.monotonic() >= deadline:
            return _UNSETTLED
        last = now


def read_settled(path, settle: float = SETTLE) -> Optional[bytes]:
    """The file's bytes once the writer has finished them (see SETTLE), or
    None when it does not exist. Raises like read_bytes, and ExchangeError
    when the file kept changing for SETTLE_TIMEOUT seconds."""
    data = try_read_settled(path, settle)
    if data is _UNSETTLED:
        raise errors.ExchangeError("cannot read", path, "it kept changing for %g s" % SETTLE_TIMEOUT, errno.EBUSY)
    return data


def read_text(folder, name: str, settle: float = SETTLE) -> Optional[str]:
    data = read_settled(exchange_file(folder, name), settle)
    return None if data is None else codec.decode(data)


def read_model(folder, settle: float = SETTLE) -> Optional[str]:
    """The model path in File.fenwa as the plug-in sees it, once the file has
    settled (see SETTLE); None when there is no file. Raises
    ExchangeFolderNotFound or ExchangeError (see read_settled)."""
    text = read_text(folder, MODEL_FILE, settle)
    return None if text is None else codec.model_from_text(text)


def read_selection(folder, settle: float = SETTLE) -> Optional[List[str]]:
    """The GUIDs in GUID.fenwa as the plug-in looks them up, once the file
    has settled; None when there is no file. Raises ExchangeFolderNotFound
    or ExchangeError (see read_settled)."""
    text = read_text(folder, SELECTION_FILE, settle)
    return None if text is None else codec.selection_from_text(text)


def read_properties(folder, settle: float = SETTLE) -> Optional[List[codec.Property]]:
    """Properties.fenwa as (name, value) pairs, unescaped, once the file has
    settled; None when there is no file. Raises ExchangeFolderNotFound or
    ExchangeError (see read_settled)."""
    text = read_text(folder, PROPERTIES_FILE, settle)
    return None if text is None else codec.properties_from_text(text)
