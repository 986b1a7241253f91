"""Following the folder, waiting for the plug-in's answer, and message 1025."""
import sys
import threading
import time

import fenwa_exchange as fx

G1, G2 = "0Kk7FTOJr3ye0dqfNNr2Av", "1hOSvn6df7F8_7GcBWlR72"


def utf16(text):
    return text.encode("utf-16-le")


def later(seconds, action):
    timer = threading.Timer(seconds, action)
    timer.start()
    return timer


def test_watch_tells_changes_by_decoded_content(tmp_path):
    (tmp_path / fx.SELECTION_FILE).write_bytes(utf16(G1))
    changes = fx.watch(tmp_path, interval=0.02)
    steps = [
        # another form of the same list: no change; then a real one
        lambda: (tmp_path / fx.SELECTION_FILE).write_bytes(b"\xff\xfe" + utf16(G1 + "\r\n")),
        lambda: fx.write_selection(tmp_path, [G1, G2]),
        lambda: fx.write_model(tmp_path, "C:\\M.ifc"),
        lambda: (tmp_path / fx.PROPERTIES_FILE).write_bytes(utf16("A = 1\nB = x\\ny")),
        lambda: (tmp_path / fx.SELECTION_FILE).unlink(),
    ]
    timers = [later(0.1 * (i + 1), step) for i, step in enumerate(steps)]
    seen = [next(changes) for _ in range(4)]
    for timer in timers:
        timer.join()
    assert seen == [
        fx.Change(fx.SELECTION_FILE, [G1, G2]),
        fx.Change(fx.MODEL_FILE, "C:\\M.ifc"),
        fx.Change(fx.PROPERTIES_FILE, [("A", "1"), ("B", "x\ny")]),
        fx.Change(fx.SELECTION_FILE, None),
    ]


def test_wait_for_answer_waits_until_the_plugin_has_filled_the_file(tmp_path):
    path = tmp_path / fx.PROPERTIES_FILE

    def plugin_answers():
        # It creates the file, asks the viewer for the properties, writes them.
        time.sleep(0.15)
        path.write_bytes(b"")
        time.sleep(0.03)
        path.write_bytes(utf16("Name = Wall 01"))

    thread = threading.Thread(target=plugin_answers)
    thread.start()
    assert fx.wait_for_answer(tmp_path, timeout=10, settle=0.5)
    assert fx.read_properties(tmp_path) == [("Name", "Wall 01")]
    thread.join()


def test_wait_for_answer_gives_up_after_the_timeout(tmp_path):
    started = time.monotonic()
    assert not fx.wait_for_answer(tmp_path, timeout=0.3)
    assert 0.3 <= time.monotonic() - started < 5


def test_poke_reports_no_window_away_from_windows():
    if sys.platform != "win32":
        assert fx.poke() is False
