"""Following the exchange folder: its changes as they come, and the plug-in's
answer to a request."""
import os
import time
from typing import Any, Iterator, NamedTuple, Optional

from . import codec
from .files import MODEL_FILE, PROPERTIES_FILE, SELECTION_FILE, exchange_file, read_bytes

_READERS = (
    (MODEL_FILE, codec.model_from_text),
    (SELECTION_FILE, codec.selection_from_text),
    (PROPERTIES_FILE, codec.properties_from_text),
)


class Change(NamedTuple):
    """One file changed: its name and its new value as read_model,
    read_selection or read_properties give it (None: the file was removed)."""
    name: str
    value: Any


def _values(folder):
    values = {}
    for name, reader in _READERS:
        data = read_bytes(exchange_file(folder, name))
        values[name] = None if data is None else reader(codec.decode(data))
    return values


def watch(folder, interval: float = 0.25) -> Iterator[Change]:
    """Yields each change of the three files, checking every `interval` seconds,
    for as long as the caller keeps asking. Changes are told by decoded content:
    a rewrite with the same content (the plug-in's echo, another mark, CR LF
    in place of LF) is no change."""
    last = _values(folder)
    while True:
        time.sleep(interval)
        now = _values(folder)
        for name, _ in _READERS:
            if now[name] != last[name]:
                yield Change(name, now[name])
        last = now


def _state(path) -> Optional[tuple]:
    try:
        s = os.stat(path)
    except OSError:
        return None
    return (s.st_size, s.st_mtime_ns, s.st_ino)


def wait_for_answer(folder, timeout: float = 5.0, settle: float = 0.1, interval: float = 0.02) -> bool:
    """Waits until the plug-in has answered the last request that
    write_selection or write_model said it would answer: Properties.fenwa is
    there again and has not changed for `settle` seconds (the plug-in creates
    the file first and fills it in a moment later). True when it is, False
    when `timeout` seconds passed without it."""
    path = exchange_file(folder, PROPERTIES_FILE)
    deadline = time.monotonic() + timeout
    seen, since = None, 0.0
    while True:
        now = time.monotonic()
        state = _state(path)
        if state is not None and state == seen:
            if now - since >= settle:
                return True
        else:
            seen, since = state, now
        if now >= deadline:
            return False
        time.sleep(interval)
