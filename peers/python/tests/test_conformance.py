"""The shared conformance cases: each file's bytes read as the plug-in reads them,
and the cases of bad input: the same errors, with the same texts, in every peer."""
import os

import pytest

import fenwa_exchange as fx
from conftest import bad_input_cases, conformance_cases

FILES = [(fx.MODEL_FILE, "model", fx.read_model),
         (fx.SELECTION_FILE, "selection", fx.read_selection),
         (fx.PROPERTIES_FILE, "properties", fx.read_properties)]


def expected_properties(case):
    return None if case["properties"] is None else [tuple(p) for p in case["properties"]]


@pytest.mark.parametrize("name, data, case", conformance_cases())
def test_decoding(name, data, case):
    if data is None:
        assert case["missing"]
        return
    text = fx.decode(data)
    assert text == case["text"]
    assert fx.model_from_text(text) == case["model"]
    assert fx.selection_from_text(text) == case["selection"]
    assert fx.properties_from_text(text) == expected_properties(case)


@pytest.mark.parametrize("name, data, case", conformance_cases())
def test_reading_the_files(name, data, case, tmp_path):
    for file_name, key, read in FILES:
        if data is not None:
            (tmp_path / file_name).write_bytes(data)
        expected = expected_properties(case) if key == "properties" else case[key]
        assert read(tmp_path) == expected, file_name


def prepared_folder(tmp_path, setup):
    """The exchange folder as the case sets it up."""
    if setup == "missing":
        return tmp_path / "missing"
    if setup == "file":
        (tmp_path / "not-a-folder").write_bytes(b"")
        return tmp_path / "not-a-folder"
    if setup == "folders":
        for name, _, _ in FILES:
            (tmp_path / name).mkdir()
    return tmp_path


def listing(folder):
    return sorted(os.listdir(folder)) if folder.is_dir() else None


WRITES = [("write_selection", fx.SELECTION_FILE, fx.write_selection, fx.read_selection),
          ("write_model", fx.MODEL_FILE, fx.write_model, fx.read_model)]


@pytest.mark.parametrize("name, data, case", bad_input_cases())
def test_bad_input(name, data, case, tmp_path):
    folder = prepared_folder(tmp_path, case["setup"])
    before = listing(folder)
    for file_name, _, read in FILES:
        if "read_error" in case:
            with pytest.raises(fx.ExchangeError) as raised:
                read(folder)
            assert str(raised.value) == case["read_error"].format(
                folder=folder, file=fx.exchange_file(folder, file_name)), file_name
        if case.get("reads_nothing"):
            assert read(folder) is None, file_name
    for key, file_name, write, read in WRITES:
        if key not in case:
            continue
        error = case.get("write_error")
        if error == "refused":
            with pytest.raises(ValueError):
                write(folder, case[key])
        elif error:
            with pytest.raises(fx.ExchangeError) as raised:
                write(folder, case[key])
            assert str(raised.value) == error.format(folder=folder, file=fx.exchange_file(folder, file_name)), key
        else:
            write(folder, case[key])
            if case["written"] == file_name:
                assert (folder / file_name).read_bytes() == data
            assert read(folder) == case[key], key
        if error:
            assert listing(folder) == before, "%s left files behind" % key
