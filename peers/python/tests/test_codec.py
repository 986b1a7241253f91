"""Writing in the plug-in's own form, and the traps of the standard library."""
import pytest

import fenwa_exchange as fx

G1, G2 = "0Kk7FTOJr3ye0dqfNNr2Av", "1hOSvn6df7F8_7GcBWlR72"


@pytest.mark.parametrize("lines, data", [
    (["C:\\Models\\House.ifc"], "C:\\Models\\House.ifc".encode("utf-16-le")),
    ([G1, G2], (G1 + "\n" + G2).encode("utf-16-le")),
    (["a", "", "b"], b"a\0\n\0\n\0b\0"),
    ([], b""),
    (["\U0001F600"], b"\x3d\xd8\x00\xde"),
    (["\u20ac"], b"\xac\x20"),
])
def test_encoding_is_the_plugins_own_form(lines, data):
    assert fx.encode(fx.join_lines(lines)) == data


def test_worked_example_sizes():
    assert len(fx.encode(fx.join_lines(["C:\\Models\\House.ifc"]))) == 38
    assert len(fx.encode(fx.join_lines([G1, G2]))) == 90


@pytest.mark.parametrize("line", ["a\nb", "a\rb", "a\0b"])
def test_a_line_that_would_not_come_back_whole_is_refused(line):
    with pytest.raises(ValueError):
        fx.join_lines(["x", line])


def test_lone_surrogates_round_trip():
    assert fx.decode(fx.encode("a\ud800b")) == "a\ud800b"


def test_the_standard_library_reads_these_files_wrongly(tmp_path):
    # Why decode() exists: the usual calls give other texts than the plug-in reads.
    path = tmp_path / "Properties.fenwa"
    path.write_bytes("A = x\u2028y\r\\nz".encode("utf-16-le"))
    with pytest.raises(UnicodeError):
        open(path, encoding="utf-16").read()           # the plug-in writes no mark
    with open(path, encoding="utf-16-le") as f:
        assert f.read() == "A = x\u2028y\n\\nz"     # text mode turned the CR into LF
    assert len("A = x\u2028y\r\\nz".splitlines()) == 3
    assert fx.read_properties(tmp_path) == [("A", "x\u2028y\r\nz")]


@pytest.mark.parametrize("line, decoded", [
    ("Note = a\\\\b\\nc", "Note = a\\b\nc"),
    ("\\\\n", "\\n"),
    ("\\\\\\n", "\\\n"),
    ("\\n\\n", "\n\n"),
    ("a\\tb", "a\\tb"),
    ("end\\", "end\\"),
    ("", ""),
])
def test_unescaping_is_one_pass_from_the_left(line, decoded):
    assert fx.unescape_line(line) == decoded


def test_trim_removes_controls_but_not_other_spaces():
    assert fx.trim(" \t\x01\r\nA b\x1f ") == "A b"
    assert fx.trim("\u00a0x\u3000") == "\u00a0x\u3000"
