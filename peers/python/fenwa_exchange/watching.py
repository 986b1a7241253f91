"""Following the exchange folder: its changes as they come."""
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


def watch(folder, interval: float = 0.25, timeout: Optional[float] = None, stop=None,
          initial: bool = False) -> Iterator[Change]:
    """Yields each change of the three files, checking every `interval` seconds.

    Changes are told by decoded content: a rewrite with the same content (the
    plug-in's echo, another mark, CR LF in place of LF) is no change. With
    `initial`, the three files as they are come first, one Change each (None
    for a missing file). It ends after `timeout` seconds, when `stop` (a
    threading.Event) is set, or when the caller stops asking; without either
    it goes on for as long as the caller asks. Raises ExchangeFolderNotFound
    or ExchangeError when the folder or a file cannot be read.
    """
    deadline = None if timeout is None else time.monotonic() + timeout
    last = _values(folder)
    if initial:
        for name, _ in _READERS:
            yield Change(name, last[name])
    while True:
        pause = interval if deadline is None else min(interval, deadline - time.monotonic())
        if stop is not None:
            if stop.wait(max(pause, 0)):
                return
        elif pause > 0:
            time.sleep(pause)
        now = _values(folder)
        for name, _ in _READERS:
            if now[name] != last[name]:
                yield Change(name, now[name])
        last = now
        if deadline is not None and time.monotonic() >= deadline:
            return
