"""Reads hand a file over only once the plug-in has finished writing it."""
import os

import pytest

import fenwa_exchange as fx
from fenwa_exchange import files

WHOLE = "Name = Wall 01\nNote = a long value".encode("utf-16-le")


def write(data):
    return lambda path: path.write_bytes(data)


def touch(path):
    state = os.stat(path)
    os.utime(path, ns=(state.st_atime_ns, state.st_mtime_ns + 1_000_000_000))


def remove(path):
    path.unlink()


# The plug-in writing Properties.fenwa in place, one step at each pause of a
# settled read: what the read hands over, and after how many pauses. Nothing
# runs between the two reads of a pause but the writer's step, so no case
# hangs on the machine's speed.
CASES = [
    ("caught emptied, then filled", b"", [write(WHOLE)], WHOLE, 2),
    ("caught cut short at a whole unit, then filled", WHOLE[:14], [write(WHOLE)], WHOLE, 2),
    ("created empty before the properties were asked for, then filled", None, [write(b""), write(WHOLE)],
     WHOLE, 3),
    ("filled twice in a row", b"", [write(WHOLE[:10]), write(WHOLE)], WHOLE, 3),
    ("finished already", WHOLE, [], WHOLE, 1),
    ("written again with the same bytes", WHOLE, [touch], WHOLE, 2),
    ("never there", None, [], None, 1),
    ("removed", WHOLE, [remove], None, 2),
    ("an empty file that stays empty (an object without properties)", b"", [], b"", 1),
]


@pytest.mark.parametrize("what, at_start, steps, handed_over, pauses", CASES, ids=[c[0] for c in CASES])
def test_a_read_hands_over_a_file_only_once_the_writer_has_finished_it(tmp_path, what, at_start, steps,
                                                                        handed_over, pauses):
    path = tmp_path / fx.PROPERTIES_FILE
    if at_start is not None:
        path.write_bytes(at_start)
    done = []

    def pause():
        if len(done) < len(steps):
            steps[len(done)](path)
        done.append(1)

    assert files.try_read_settled(path, timeout=3600, pause=pause) == handed_over
    assert len(done) == pauses


def test_a_file_that_keeps_changing_is_not_handed_over(tmp_path):
    path = tmp_path / fx.SELECTION_FILE
    path.write_bytes(b"")
    done = []

    def pause():
        done.append(1)
        path.write_bytes(b"x" * 2 * len(done))

    assert files.try_read_settled(path, timeout=0, pause=pause) is files._UNSETTLED
    assert len(done) == 1


def test_the_readers_settle_and_a_settle_of_zero_reads_once(tmp_path, monkeypatch):
    (tmp_path / fx.SELECTION_FILE).write_bytes("A\nB".encode("utf-16-le"))
    (tmp_path / fx.MODEL_FILE).write_bytes("C:\\M.ifc".encode("utf-16-le"))
    (tmp_path / fx.PROPERTIES_FILE).write_bytes(WHOLE)
    slept = []
    monkeypatch.setattr(files.time, "sleep", slept.append)
    assert fx.read_selection(tmp_path) == ["A", "B"]
    assert fx.read_model(tmp_path) == "C:\\M.ifc"
    assert fx.read_properties(tmp_path) == [("Name", "Wall 01"), ("Note", "a long value")]
    assert slept == [fx.SETTLE] * 3
    assert fx.read_selection(tmp_path, settle=0) == ["A", "B"]
    assert len(slept) == 3
