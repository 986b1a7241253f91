"""The exchange folder's files: safe reads, writes that replace a file in one
step, and the requests that the plug-in answers."""
import os
import sys
import time
from typing import List, Optional

from . import codec

MODEL_FILE = "File.fenwa"
SELECTION_FILE = "GUID.fenwa"
PROPERTIES_FILE = "Properties.fenwa"

# How long a write waits while the plug-in holds the file open (Windows
# refuses to replace or remove an open file), and how often a read is tried
# again when it catches the plug-in in the middle of a write.
BUSY_TIMEOUT = 2.0
READ_ATTEMPTS = 10
RETRY_PAUSE = 0.01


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
    last bytes are returned as they are.
    """
    data, refused = None, None
    for _ in range(READ_ATTEMPTS):
        try:
            before = os.stat(path)
            with open(path, "rb") as f:
                data = f.read()
            after = os.stat(path)
        except FileNotFoundError:
            return None
        except PermissionError as error:
            refused = error               # Windows: being replaced right now
            time.sleep(RETRY_PAUSE)
            continue
        if _same_file_state(before, after) and len(data) == after.st_size and not _looks_cut_short(data):
            return data
        time.sleep(RETRY_PAUSE)
    if data is None:
        raise refused
    return data


def _retry_while_busy(action) -> None:
    # Windows refuses to replace or remove a file that another process has
    # open without delete sharing, as the plug-in has for a moment while it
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
    never a part. Raises OSError when it cannot."""
    path = os.fspath(path)
    temporary = "%s.%d.tmp" % (path, os.getpid())
    try:
        with open(temporary, "wb") as f:
            f.write(data)
        _retry_while_busy(lambda: os.replace(temporary, path))
    except BaseException:
        try:
            os.remove(temporary)
        except OSError:
            pass
        raise


def _remove_answer(folder) -> None:
    path = exchange_file(folder, PROPERTIES_FILE)

    def remove():
        try:
            os.remove(path)
        except FileNotFoundError:
            pass

    _retry_while_busy(remove)


def _read_text(folder, name: str) -> Optional[str]:
    data = read_bytes(exchange_file(folder, name))
    return None if data is None else codec.decode(data)


def read_model(folder) -> Optional[str]:
    """The model path in File.fenwa as the plug-in sees it; None when there is no file."""
    text = _read_text(folder, MODEL_FILE)
    return None if text is None else codec.model_from_text(text)


def read_selection(folder) -> Optional[List[str]]:
    """The GUIDs in GUID.fenwa as the plug-in looks them up; None when there is no file."""
    text = _read_text(folder, SELECTION_FILE)
    return None if text is None else codec.selection_from_text(text)


def read_properties(folder) -> Optional[List[codec.Property]]:
    """Properties.fenwa as (name, value) pairs, unescaped; None when there is no file."""
    text = _read_text(folder, PROPERTIES_FILE)
    return None if text is None else codec.properties_from_text(text)


def write_selection(folder, guids) -> bool:
    """Asks the viewer to select the objects with these GUIDs.

    Returns True when the plug-in will answer: the list differs from the one
    in GUID.fenwa and is not empty. The stale Properties.fenwa is then removed
    first, so that wait_for_answer sees the plug-in write it anew.
    """
    text = codec.join_lines(guids)
    wanted = codec.selection_text(text)
    in_place = _read_text(folder, SELECTION_FILE)
    answer_due = wanted != "" and (in_place is None or codec.selection_text(in_place) != wanted)
    if answer_due:
        _remove_answer(folder)
    replace_file(exchange_file(folder, SELECTION_FILE), codec.encode(text))
    return answer_due


def write_model(folder, path) -> bool:
    """Asks the viewer to load the model at `path`.

    Returns True when the plug-in will answer in Properties.fenwa: the path is
    new and GUID.fenwa names objects, which the plug-in selects in the model it
    has just loaded. With an empty GUID.fenwa a load has no answer in the files.
    """
    text = codec.join_lines([os.fspath(path)])
    wanted = codec.model_from_text(text)
    in_place = _read_text(folder, MODEL_FILE)
    guids = _read_text(folder, SELECTION_FILE)
    answer_due = (wanted != "" and (in_place is None or codec.model_from_text(in_place) != wanted)
                  and guids is not None and codec.selection_text(guids) != "")
    if answer_due:
        _remove_answer(folder)
    replace_file(exchange_file(folder, MODEL_FILE), codec.encode(text))
    return answer_due
