"""The external application's side of the Fenwa exchange folder.

The fenwa plug-in in BIM Vision and an external application share three
small UTF-16LE files in one folder: File.fenwa (the model path, both ways),
GUID.fenwa (the selected objects' IFC GUIDs, both ways) and Properties.fenwa
(the first selected object's properties, written by the plug-in). The full
protocol is docs/protocol.md of the fenwa project.

    import fenwa_exchange as fx
    if fx.write_selection(folder, ["0Kk7FTOJr3ye0dqfNNr2Av"]):
        fx.poke(folder)                             # Windows: read it now
        if not fx.wait_for_answer(folder, timeout=5):
            raise TimeoutError("no answer: is the exchange switched on?")
    print(fx.read_properties(folder))               # None: no Properties.fenwa

Reads hand a file over once it has settled (the plug-in writes its files in
place: a file caught in the middle of a write is never reported). A missing
file reads as None; a missing exchange folder raises
ExchangeFolderNotFound, a file that cannot be read or written ExchangeError.
No file the plug-in writes is ever removed.
"""
from .codec import (Property, decode, encode, join_lines, model_from_text, properties_from_text,
                    selection_from_text, selection_text, split_property, trim, unescape_line)
from .answers import wait_for_answer, write_model, write_selection
from .errors import ExchangeError, ExchangeFolderNotFound
from .files import (MODEL_FILE, PROPERTIES_FILE, SELECTION_FILE, SETTLE, exchange_file, read_bytes,
                    read_model, read_properties, read_selection, read_settled, replace_file)
from .watching import Change, watch
from .window import READ_NOW_MESSAGE, WINDOW_CLASS, folder_identity, poke

__version__ = "1.0.0"

__all__ = [
    "Change", "ExchangeError", "ExchangeFolderNotFound", "MODEL_FILE", "PROPERTIES_FILE", "Property",
    "READ_NOW_MESSAGE", "SELECTION_FILE", "SETTLE",
    "WINDOW_CLASS", "decode", "encode", "exchange_file", "folder_identity", "join_lines", "model_from_text", "poke",
    "properties_from_text", "read_bytes", "read_model", "read_properties", "read_selection", "read_settled",
    "replace_file", "selection_from_text", "selection_text", "split_property", "trim",
    "unescape_line", "wait_for_answer", "watch", "write_model", "write_selection",
]
