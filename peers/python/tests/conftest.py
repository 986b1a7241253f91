import json
import os
import pathlib
import sys

import pytest

HERE = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parent))   # the package from this checkout, not an installed one

REPO = HERE.parents[2]
CASES = pathlib.Path(os.environ.get("FENWA_CONFORMANCE_CASES", REPO / "tests" / "conformance" / "cases"))


def conformance_cases():
    """(name, bytes or None, expectations) for every case file."""
    cases = []
    for expected in sorted(CASES.glob("*.json")):
        with open(expected, encoding="utf-8") as f:
            case = json.load(f)
        data_path = expected.with_suffix(".bytes")
        data = data_path.read_bytes() if data_path.exists() else None
        cases.append(pytest.param(expected.stem, data, case, id=expected.stem))
    assert len(cases) > 20, "conformance cases not found in %s" % CASES
    return cases


def bad_input_cases():
    """(name, expected bytes or None, expectations) for every case of bad input."""
    cases = []
    for expected in sorted((CASES / "bad-input").glob("*.json")):
        with open(expected, encoding="utf-8") as f:
            case = json.load(f)
        data_path = expected.with_suffix(".bytes")
        data = data_path.read_bytes() if data_path.exists() else None
        cases.append(pytest.param(expected.stem, data, case, id=expected.stem))
    assert len(cases) >= 7, "bad-input cases not found in %s" % (CASES / "bad-input")
    return cases
