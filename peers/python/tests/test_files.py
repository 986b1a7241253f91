"""Writes in one step, requests that expect an answer, reads that wait out a
write, and the errors that name the folder or the file."""
import os
import threading

import pytest

import fenwa_exchange as fx

G1, G2 = "0Kk7FTOJr3ye0dqfNNr2Av", "1hOSvn6df7F8_7GcBWlR72"


def utf16(text):
    return text.encode("utf-16-le")


def test_writes_are_the_plugins_own_form_and_leave_no_temporary_file(tmp_path):
    (tmp_path / fx.SELECTION_FILE).write_bytes(b"x" * 300)
    fx.write_selection(tmp_path, [G1, G2])
    fx.write_model(tmp_path, "C:\\Models\\Caf\u00e9.ifc")
    assert (tmp_path / fx.SELECTION_FILE).read_bytes() == utf16(G1 + "\n" + G2)
    assert (tmp_path / fx.MODEL_FILE).read_bytes() == utf16("C:\\Models\\Caf\u00e9.ifc")
    assert sorted(os.listdir(tmp_path)) == [fx.MODEL_FILE, fx.SELECTION_FILE]


@pytest.mark.parametrize("name, write", [
    (fx.SELECTION_FILE, lambda folder: fx.write_selection(folder, [G1])),
    (fx.MODEL_FILE, lambda folder: fx.write_model(folder, "C:\\M.ifc")),
])
def test_a_failed_write_names_the_exchange_file_and_leaves_no_temporary_file(tmp_path, name, write):
    (tmp_path / name).mkdir()   # a folder where the file should be
    with pytest.raises(fx.ExchangeError) as raised:
        write(tmp_path)
    path = str(tmp_path / name)
    assert str(raised.value) == "cannot write %s: it is a folder" % path
    assert raised.value.filename == path
    assert os.listdir(tmp_path) == [name]


@pytest.mark.parametrize("use", [
    lambda folder: fx.read_model(folder),
    lambda folder: fx.read_selection(folder),
    lambda folder: fx.read_properties(folder),
    lambda folder: fx.write_selection(folder, [G1]),
    lambda folder: fx.write_model(folder, "C:\\M.ifc"),
    lambda folder: fx.wait_for_answer(folder, timeout=0),
])
def test_a_missing_folder_is_an_error_that_names_it(tmp_path, use):
    missing = tmp_path / "missing"
    with pytest.raises(fx.ExchangeFolderNotFound) as raised:
        use(missing)
    assert str(raised.value) == "exchange folder not found: %s" % missing
    assert raised.value.filename == str(missing)
    assert isinstance(raised.value, FileNotFoundError)
    assert not missing.exists()


@pytest.mark.parametrize("name, read", [
    (fx.MODEL_FILE, fx.read_model), (fx.SELECTION_FILE, fx.read_selection),
    (fx.PROPERTIES_FILE, fx.read_properties),
])
def test_a_folder_in_place_of_a_file_is_an_error_that_names_the_file(tmp_path, name, read):
    (tmp_path / name).mkdir()
    with pytest.raises(fx.ExchangeError) as raised:
        read(tmp_path)
    assert str(raised.value) == "cannot read %s: it is a folder" % (tmp_path / name)


@pytest.mark.parametrize("guids, error", [
    (G1, TypeError),             # a bare str would be one GUID a character
    (G1.encode(), TypeError),
    ([G1, None], TypeError),
    ([G1, b"x"], TypeError),
    ([G1, "a\nb"], ValueError),
])
def test_write_selection_refuses_what_is_not_a_list_of_one_line_texts(tmp_path, guids, error):
    with pytest.raises(error):
        fx.write_selection(tmp_path, guids)
    assert os.listdir(tmp_path) == []


@pytest.mark.parametrize("in_place, guids, due", [
    (None, [G1], True),                          # no file yet
    (G1 + "\n" + G2, [G2, G1], True),            # another order is another list
    (G1 + "\n" + G2, [G1, G2], False),           # the same list: the plug-in does nothing
    ("\ufeff", [G1], True),
    ("\r\n" + G1 + "\r\n" + G2 + "\r\n", [G1, G2], False),   # the same once normalised
    (G1, [], False),                             # an empty list selects nothing, no answer
    (G1, ["  "], False),                         # blank is empty
])
def test_a_selection_expects_an_answer_only_when_the_plugin_will_act(tmp_path, in_place, guids, due):
    if in_place is not None:
        (tmp_path / fx.SELECTION_FILE).write_bytes(utf16(in_place))
    (tmp_path / fx.PROPERTIES_FILE).write_bytes(utf16("Name = old"))
    assert fx.write_selection(tmp_path, guids) is due
    # The last answer stays, whatever the plug-in will make of the request.
    assert (tmp_path / fx.PROPERTIES_FILE).read_bytes() == utf16("Name = old")
    assert fx.read_selection(tmp_path) == [g for g in guids if g.strip()]


@pytest.mark.parametrize("model_in_place, guids_in_place, path, due", [
    ("C:\\a.ifc", G1, "C:\\b.ifc", True),       # a load, then G1 is selected in it: answered
    ("C:\\a.ifc", G1, "C:\\a.ifc", False),      # the same model: no load
    ("C:\\a.ifc", G1, " C:\\a.ifc\t", False),
    ("C:\\a.ifc", "", "C:\\b.ifc", False),      # a load with nothing to select: no answer
    (None, None, "C:\\b.ifc", False),
    (None, G1, "C:\\b.ifc", True),
])
def test_a_model_expects_an_answer_only_when_objects_are_to_be_selected_in_it(
        tmp_path, model_in_place, guids_in_place, path, due):
    for name, text in [(fx.MODEL_FILE, model_in_place), (fx.SELECTION_FILE, guids_in_place)]:
        if text is not None:
            (tmp_path / name).write_bytes(utf16(text))
    (tmp_path / fx.PROPERTIES_FILE).write_bytes(b"")
    assert fx.write_model(tmp_path, path) is due
    assert (tmp_path / fx.PROPERTIES_FILE).read_bytes() == b""


def test_a_reader_never_sees_a_file_half_replaced(tmp_path):
    path = tmp_path / fx.SELECTION_FILE
    contents = [utf16("\n".join([G1] * 3000)), utf16("\n".join([G2] * 2000))]
    fx.replace_file(path, contents[0])
    stop = threading.Event()
    reads = 0

    def writer():   # goes on until the reader has looked many times
        i = 0
        while i < 100 or reads < 200:
            fx.replace_file(path, contents[i % 2])
            i += 1
        stop.set()

    thread = threading.Thread(target=writer)
    thread.start()
    torn = 0
    while not stop.is_set():
        with open(path, "rb") as f:
            torn += f.read() not in contents
        reads += 1
    thread.join()
    assert torn == 0


def test_a_read_that_catches_a_write_half_way_is_tried_again(tmp_path, monkeypatch):
    # The plug-in writes with one open handle: a read may see part of it.
    path = tmp_path / fx.PROPERTIES_FILE
    whole = utf16("Name = Wall 01\nNote = \U0001F600")
    path.write_bytes(whole[:-1])          # half a unit short, as caught mid-write
    real_sleep = fx.files.time.sleep

    def finish_the_write(seconds):
        if path.read_bytes() != whole:     # once: the file then settles
            path.write_bytes(whole)
        real_sleep(seconds)

    monkeypatch.setattr(fx.files.time, "sleep", finish_the_write)
    assert fx.read_properties(tmp_path) == [("Name", "Wall 01"), ("Note", "\U0001F600")]
