"""The bytes of the exchange files and the text the plug-in sees in them.

Pure text work, no files: decoding reads bytes exactly as the plug-in reads
them, encoding writes exactly the plug-in's own form.
"""
from typing import Iterable, List, Tuple

Property = Tuple[str, str]


def decode(data: bytes) -> str:
    """The text of an exchange file, read the way the plug-in reads it.

    A first byte 0xFF drops the first two bytes (the little-endian mark; the
    second byte is not looked at). Then two bytes make one unit, low byte
    first, up to the end or the first zero unit; a final odd byte is dropped.
    Unpaired surrogates are kept as they are, never replaced.
    """
    start = 2 if data[:1] == b"\xff" else 0
    body = data[start:]
    text = body[: len(body) - len(body) % 2].decode("utf-16-le", "surrogatepass")
    zero = text.find("\0")
    return text if zero < 0 else text[:zero]


def encode(text: str) -> bytes:
    """The text as file bytes in the plug-in's own form: UTF-16LE, no mark.

    A text whose first unit's low byte is 0xFF (U+00FF, U+01FF, U+FEFF...)
    would be taken for one behind a mark and lose that unit: it gets a mark
    in front, which every reader skips, and reads back as written.
    """
    data = text.encode("utf-16-le", "surrogatepass")
    return b"\xff\xfe" + data if data[:1] == b"\xff" else data


def join_lines(lines: Iterable[str]) -> str:
    """Lines joined the plug-in's way: one LF between lines, none at the end.

    A line holding LF, CR or a zero unit would not come back as one line, so
    it is refused with ValueError; a line that is not a str, with TypeError.
    """
    lines = list(lines)
    for line in lines:
        if not isinstance(line, str):
            raise TypeError("a line of an exchange file must be a str, not %r" % (line,))
        if any(c in line for c in "\n\r\0"):
            raise ValueError("a line of an exchange file cannot hold LF, CR or U+0000: %r" % line)
    return "\n".join(lines)


def trim(text: str) -> str:
    """Removes every unit up to U+0020 (blanks, CR, LF, all controls) at both ends."""
    start, end = 0, len(text)
    while start < end and text[start] <= " ":
        start += 1
    while end > start and text[end - 1] <= " ":
        end -= 1
    return text[start:end]


def model_from_text(text: str) -> str:
    """File.fenwa's text as the model path the plug-in sees: trimmed."""
    return trim(text)


def selection_text(text: str) -> str:
    """GUID.fenwa's text as the plug-in compares it: trimmed, every CR removed."""
    return trim(text).replace("\r", "")


def selection_from_text(text: str) -> List[str]:
    """GUID.fenwa's text as the GUIDs the plug-in looks up.

    Split at LF only (never splitlines(): it also splits at CR, FF, U+2028 and
    more). Blanks inside the list stay; an empty inner line is an empty GUID.
    """
    listed = selection_text(text)
    return listed.split("\n") if listed else []


def unescape_line(line: str) -> str:
    """One Properties.fenwa line decoded, left to right in one pass: a doubled
    backslash is one backslash, backslash n is an LF, any other backslash stays."""
    out = []
    i = 0
    while i < len(line):
        if line[i] == "\\" and i + 1 < len(line) and line[i + 1] in "\\n":
            out.append("\n" if line[i + 1] == "n" else "\\")
            i += 2
        else:
            out.append(line[i])
            i += 1
    return "".join(out)


def split_property(line: str) -> Property:
    """A decoded line split at the first " = "; a line without one is all name."""
    name, separator, value = line.partition(" = ")
    return (name, value) if separator else (line, "")


def properties_from_text(text: str) -> List[Property]:
    """Properties.fenwa's text as (name, value) pairs, unescaped.

    Split at LF only. A CR right before an LF goes with it (a file written
    with CR LF line ends); any other CR stays inside the value it belongs to.
    A final line end ends the last line and starts no empty one. Not
    trimmed: a value may end in blanks, and the last line may end with " = ".
    """
    text = text.replace("\r\n", "\n")
    if text.endswith("\n"):
        text = text[:-1]
    if not text:
        return []
    return [split_property(unescape_line(line)) for line in text.split("\n")]
