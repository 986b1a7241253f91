"""The shared conformance cases: each file's bytes read as the plug-in reads them."""
import pytest

import fenwa_exchange as fx
from conftest import conformance_cases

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
