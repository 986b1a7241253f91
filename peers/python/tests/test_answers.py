"""Waiting for the plug-in's answer to a request, which is told by its files
changing after the request, never by removing one."""
import os
import threading
import time

import pytest

import fenwa_exchange as fx

G1, G2, G3 = "0Kk7FTOJr3ye0dqfNNr2Av", "1hOSvn6df7F8_7GcBWlR72", "2O2Fr$t4X7Zf8NOew3FLOH"
SECOND = 1_000_000_000


def utf16(text):
    return text.encode("utf-16-le")


def plugin_writes(path, data, same_time):
    """As the plug-in writes: in place. With `same_time` the file keeps its
    old time, as on a file system that keeps times coarsely (2 s on FAT)."""
    written = os.stat(path).st_mtime_ns
    path.write_bytes(data)
    later = written if same_time else written + 2 * SECOND
    os.utime(path, ns=(later, later))


@pytest.mark.parametrize("name, data, same_time, answered", [
    (None, None, False, False),                                 # a request the plug-in ignores
    (fx.PROPERTIES_FILE, utf16("B = 2"), False, True),
    (fx.PROPERTIES_FILE, utf16("B = 2"), True, True),           # told by content
    (fx.PROPERTIES_FILE, utf16("A = 1"), False, True),          # the same bytes again: told by time
    (fx.PROPERTIES_FILE, b"", True, True),                      # created, being filled
    (fx.SELECTION_FILE, utf16(G2), False, True),                # the echo of the list, the same bytes
    (fx.SELECTION_FILE, utf16(G3 + "\n" + G1), True, True),     # the user's list
    (fx.PROPERTIES_FILE, utf16("A = 1"), True, False),          # the same bytes, the same time: not to be told
])
def test_the_answer_is_told_by_content_or_time_of_either_file(tmp_path, name, data, same_time, answered):
    (tmp_path / fx.SELECTION_FILE).write_bytes(utf16(G1))
    (tmp_path / fx.PROPERTIES_FILE).write_bytes(utf16("A = 1"))
    assert fx.write_selection(tmp_path, [G2]) is True
    if name is not None:
        plugin_writes(tmp_path / name, data, same_time)
    assert fx.wait_for_answer(tmp_path, timeout=60 if answered else 0.3, settle=0.05) is answered


def test_an_ignored_request_times_out_and_destroys_nothing(tmp_path):
    (tmp_path / fx.SELECTION_FILE).write_bytes(utf16(G1))
    (tmp_path / fx.PROPERTIES_FILE).write_bytes(utf16("Name = Wall 01"))
    assert fx.write_selection(tmp_path, [G1]) is False            # the list it has
    assert fx.wait_for_answer(tmp_path, timeout=0.3) is False
    assert fx.write_model(tmp_path, "C:\\open.ifc") is True       # the model it has open, say
    assert fx.wait_for_answer(tmp_path, timeout=0.3) is False
    assert fx.read_properties(tmp_path) == [("Name", "Wall 01")]


def test_an_answer_counts_only_once_it_has_settled(tmp_path):
    (tmp_path / fx.PROPERTIES_FILE).write_bytes(utf16("A = 1"))
    fx.write_selection(tmp_path, [G1])
    (tmp_path / fx.PROPERTIES_FILE).write_bytes(utf16("Name = Wall 01"))
    assert fx.wait_for_answer(tmp_path, timeout=0.2, settle=60) is False   # not settled by then
    assert fx.wait_for_answer(tmp_path, timeout=60, settle=0.05) is True


def test_each_folder_has_its_own_last_request(tmp_path):
    first, second = tmp_path / "a", tmp_path / "b"
    for folder in (first, second):
        folder.mkdir()
        (folder / fx.PROPERTIES_FILE).write_bytes(utf16("A = 1"))
    fx.write_selection(first, [G1])
    fx.write_selection(second, [G1])
    (first / fx.PROPERTIES_FILE).write_bytes(utf16("B = 2"))
    assert fx.wait_for_answer(str(first) + os.sep, timeout=60, settle=0.05) is True
    assert fx.wait_for_answer(second, timeout=0.3, settle=0.05) is False


def test_without_a_request_it_waits_for_the_next_write(tmp_path):
    path = tmp_path / fx.PROPERTIES_FILE
    path.write_bytes(utf16("A = 1"))
    assert fx.wait_for_answer(tmp_path, timeout=0.2) is False
    seen = threading.Event()

    def plugin():   # answers the user's clicks now and then, until it is seen
        i = 0
        while not seen.is_set():
            time.sleep(0.2)
            path.write_bytes(utf16("N = %d" % i))
            i += 1

    thread = threading.Thread(target=plugin)
    thread.start()
    try:
        assert fx.wait_for_answer(tmp_path, timeout=60, settle=0.05) is True
    finally:
        seen.set()
        thread.join()
    assert fx.read_properties(tmp_path)[0][0] == "N"
