"""Requests that the plug-in answers, and waiting for the answer.

The plug-in answers a GUID list that differs from the one it has by selecting
the objects and writing Properties.fenwa (GUID.fenwa too, when the viewer
reports the selection back); a new model path by loading it and then
selecting the objects of GUID.fenwa, when it names any. It ignores the list
it has already, the path of the model that is open and a path it could not
open before: such a request gets no answer.

An answer is told by the two files that the plug-in writes changing after
the request, by content or by time; nothing is removed to make room for it.
"""
import errno
import os
import stat
import threading
import time
from typing import NamedTuple, Optional, Tuple

from . import codec, errors
from .files import MODEL_FILE, PROPERTIES_FILE, SELECTION_FILE, exchange_file, read_bytes, read_text, replace_file


class _Stamp(NamedTuple):
    # A file's time alone cannot tell a new write (FAT keeps 2 s, other
    # systems a few milliseconds, and the plug-in may write the same bytes
    # again), so Properties.fenwa's content counts too. GUID.fenwa, which may
    # hold a million GUIDs, is told by its size and time only: a list the
    # plug-in writes is followed by Properties.fenwa anyway.
    exists: bool
    size: int
    written_ns: int
    content: bytes


_MISSING = _Stamp(False, 0, 0, b"")
_UNREADABLE = _Stamp(True, -1, -1, b"")
_Snapshot = Tuple[_Stamp, _Stamp]   # Properties.fenwa, GUID.fenwa


def _stamp(path) -> _Stamp:
    data = read_bytes(path)
    if data is None:
        return _MISSING
    try:
        written = os.stat(path).st_mtime_ns
    except OSError:
        written = 0
    return _Stamp(True, len(data), written, data)


def _stamp_without_content(path) -> _Stamp:
    path = os.fspath(path)
    try:
        state = os.stat(path)
    except (FileNotFoundError, NotADirectoryError):
        errors.require_folder(errors.folder_of(path))
        return _MISSING
    except OSError as error:
        raise errors.cannot("cannot read", path, error) from error
    if stat.S_ISDIR(state.st_mode):
        raise errors.ExchangeError("cannot read", path, "it is a folder", errno.EISDIR)
    return _Stamp(True, state.st_size, state.st_mtime_ns, b"")


def _snapshot(folder) -> _Snapshot:
    return (_stamp(exchange_file(folder, PROPERTIES_FILE)),
            _stamp_without_content(exchange_file(folder, SELECTION_FILE)))


def _unless_unreadable(read, unreadable=None):
    # A file that cannot be read is no reason not to write a request; a
    # missing folder is.
    try:
        return read()
    except errors.ExchangeFolderNotFound:
        raise
    except errors.ExchangeError:
        return unreadable


# Whether an answer is due is a guess either way (what the plug-in remembers
# cannot be seen), so the guess reads once instead of waiting for the files
# to settle: a request is not delayed.
_GUESS = 0


# The last request of this process for each folder, for wait_for_answer.
_last_requests = {}
_last_requests_lock = threading.Lock()


def _key(folder) -> str:
    return os.path.normcase(os.path.abspath(os.fspath(folder)))


def _send(folder, name: str, text: str) -> None:
    properties = _unless_unreadable(lambda: _stamp(exchange_file(folder, PROPERTIES_FILE)), _UNREADABLE)
    replace_file(exchange_file(folder, name), codec.encode(text))
    # Taken after the write: the request itself is no answer.
    selection = _unless_unreadable(lambda: _stamp_without_content(exchange_file(folder, SELECTION_FILE)),
                                   _UNREADABLE)
    with _last_requests_lock:
        _last_requests[_key(folder)] = (properties, selection)


def write_selection(folder, guids) -> bool:
    """Asks the viewer to select the objects with these GUIDs (a list of str;
    a bare str is refused with TypeError, a GUID holding a line break with
    ValueError, and nothing is written then).

    Returns True when the plug-in will answer: the list differs from the one
    in GUID.fenwa and is not empty. Nothing else is touched: the last
    Properties.fenwa stays until the plug-in writes the answer.
    """
    if isinstance(guids, (str, bytes, bytearray)):
        raise TypeError("write_selection takes a list of GUIDs, not one %s: write_selection(folder, [guid])"
                        % type(guids).__name__)
    text = codec.join_lines(guids)
    wanted = codec.selection_text(text)
    in_place = _unless_unreadable(lambda: read_text(folder, SELECTION_FILE, _GUESS))
    answer_due = wanted != "" and (in_place is None or codec.selection_text(in_place) != wanted)
    _send(folder, SELECTION_FILE, text)
    return answer_due


def write_model(folder, path) -> bool:
    """Asks the viewer to load the model at `path`.

    Returns True when the plug-in will answer in Properties.fenwa: the path
    differs from the one in File.fenwa and GUID.fenwa names objects, which
    the plug-in selects in the model once it is loaded. A load with an empty
    GUID.fenwa has no answer in the files: to see it done, write a selection
    of an object of that model after it and wait for that answer. A path the
    viewer has open already, or could not open before, gets no answer.
    """
    text = codec.join_lines([os.fspath(path)])
    wanted = codec.model_from_text(text)
    in_place = _unless_unreadable(lambda: read_text(folder, MODEL_FILE, _GUESS))
    guids = _unless_unreadable(lambda: read_text(folder, SELECTION_FILE, _GUESS))
    answer_due = (wanted != "" and (in_place is None or codec.model_from_text(in_place) != wanted)
                  and guids is not None and codec.selection_text(guids) != "")
    _send(folder, MODEL_FILE, text)
    return answer_due


def wait_for_answer(folder, timeout: float = 5.0, settle: float = 0.1, interval: float = 0.02) -> bool:
    """Waits until the plug-in has answered the last write_selection or
    write_model of this process to `folder` (without one: whatever the
    plug-in writes from now on): it has written Properties.fenwa or
    GUID.fenwa since, and neither has then changed for `settle` seconds (the
    plug-in creates Properties.fenwa first and fills it in a moment later).

    True when it has; False when `timeout` seconds passed without it, as for
    a request that the plug-in ignores. Raises ExchangeFolderNotFound or
    ExchangeError when the folder or a file cannot be read.
    """
    with _last_requests_lock:
        before: Optional[_Snapshot] = _last_requests.get(_key(folder))
    if before is None:
        before = _snapshot(folder)
    deadline = time.monotonic() + timeout
    seen, since = None, 0.0
    while True:
        now = time.monotonic()
        current = _snapshot(folder)
        if current != before:
            if current == seen:
                if now - since >= settle:
                    return True
            else:
                seen, since = current, now
        if now >= deadline:
            return False
        time.sleep(interval)
