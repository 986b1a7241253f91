"""Following the exchange folder: its changes as they come."""
import time
from typing import Any, Iterator, NamedTuple, Optional

from . import codec
from .files import (_UNSETTLED, MODEL_FILE, PROPERTIES_FILE, SELECTION_FILE, exchange_file, read_bytes,
                    try_read_settled)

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


def _glimpse(folder, name, reader):
    # One read, maybe in the middle of a write: enough to see that something changed.
    data = read_bytes(exchange_file(folder, name))
    return None if data is None else reader(codec.decode(data))


def _settled(folder, name, reader):
    # The file once it has settled; _UNSETTLED while it keeps changing.
    data = try_read_settled(exchange_file(folder, name))
    if data is _UNSETTLED or data is None:
        return data
    return reader(codec.decode(data))


def watch(folder, interval: float = 0.25, timeout: Optional[float] = None, stop=None,
          initial: bool = False) -> Iterator[Change]:
    """Yields each change of the three files, checking every `interval` seconds.

    Changes are told by decoded content: a rewrite with the same content (the
    plug-in's echo, another mark, CR LF in place of LF) is no change. A file
    that looks changed is read again until it has settled (files.SETTLE), so
    a file caught in the middle of the plug-in's write, empty or cut short,
    is never yielded. With `initial`, the three files as they are come first,
    one Change each (None for a missing file). It ends after `timeout`
    seconds, when `stop` (a threading.Event) is set, or when the caller
    stops asking; without either it goes on for as long as the caller asks.
    Raises ExchangeFolderNotFound or ExchangeError when the folder or a file
    cannot be read.
    """
    deadline = None if timeout is None else time.monotonic() + timeout
    last = {}
    for name, reader in _READERS:
        value = _UNSETTLED
        while value is _UNSETTLED:
            value = _settled(folder, name, reader)
        last[name] = value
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
        for name, reader in _READERS:
            if _glimpse(folder, name, reader) == last[name]:
                continue
            value = _settled(folder, name, reader)
            if value is _UNSETTLED or value == last[name]:
                continue
            last[name] = value
            yield Change(name, value)
        if deadline is not None and time.monotonic() >= deadline:
            return
