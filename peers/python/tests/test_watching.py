"""Following the folder, and message 1025."""
import sys
import threading
import time

import pytest

import fenwa_exchange as fx

G1, G2 = "0Kk7FTOJr3ye0dqfNNr2Av", "1hOSvn6df7F8_7GcBWlR72"


def utf16(text):
    return text.encode("utf-16-le")


def test_watch_starts_with_the_files_as_they_are_and_tells_changes_by_decoded_content(tmp_path):
    (tmp_path / fx.SELECTION_FILE).write_bytes(utf16(G1))
    changes = fx.watch(tmp_path, interval=0.01, initial=True)
    # The generator looks at the files only when asked: each step is made
    # before the change it causes is asked for.
    assert [next(changes) for _ in range(3)] == [
        fx.Change(fx.MODEL_FILE, None), fx.Change(fx.SELECTION_FILE, [G1]), fx.Change(fx.PROPERTIES_FILE, None)]
    # another form of the same list is no change; the real one after it is
    (tmp_path / fx.SELECTION_FILE).write_bytes(b"\xff\xfe" + utf16(G1 + "\r\n"))
    fx.write_selection(tmp_path, [G1, G2])
    assert next(changes) == fx.Change(fx.SELECTION_FILE, [G1, G2])
    fx.write_model(tmp_path, "C:\\M.ifc")
    assert next(changes) == fx.Change(fx.MODEL_FILE, "C:\\M.ifc")
    (tmp_path / fx.PROPERTIES_FILE).write_bytes(utf16("A = 1\nB = x\\ny"))
    assert next(changes) == fx.Change(fx.PROPERTIES_FILE, [("A", "1"), ("B", "x\ny")])
    (tmp_path / fx.SELECTION_FILE).unlink()
    assert next(changes) == fx.Change(fx.SELECTION_FILE, None)


def test_watch_ends_after_its_timeout(tmp_path):
    (tmp_path / fx.MODEL_FILE).write_bytes(utf16("C:\\M.ifc"))
    assert list(fx.watch(tmp_path, interval=0.01, timeout=0.2)) == []
    assert list(fx.watch(tmp_path, interval=0.01, timeout=0, initial=True)) == [
        fx.Change(fx.MODEL_FILE, "C:\\M.ifc"), fx.Change(fx.SELECTION_FILE, None),
        fx.Change(fx.PROPERTIES_FILE, None)]


def test_watch_ends_when_told_to_stop(tmp_path):
    stop = threading.Event()
    changes = fx.watch(tmp_path, interval=0.01, stop=stop, initial=True)
    assert len([next(changes) for _ in range(3)]) == 3   # its first look is taken
    seen = []
    follower = threading.Thread(target=lambda: seen.extend(changes))   # until stopped
    follower.start()
    fx.write_selection(tmp_path, [G1])
    deadline = time.monotonic() + 60
    while not seen and time.monotonic() < deadline:
        time.sleep(0.01)
    stop.set()
    follower.join(60)
    assert not follower.is_alive()
    assert seen == [fx.Change(fx.SELECTION_FILE, [G1])]
    stopped = threading.Event()
    stopped.set()
    assert list(fx.watch(tmp_path, interval=60, stop=stopped)) == []   # at once, not after 60 s


def test_watch_of_a_missing_folder_is_an_error_that_names_it(tmp_path):
    with pytest.raises(fx.ExchangeFolderNotFound, match="exchange folder not found: .*missing"):
        next(fx.watch(tmp_path / "missing"))


def test_poke_reports_no_window_away_from_windows():
    if sys.platform != "win32":
        assert fx.poke() is False
