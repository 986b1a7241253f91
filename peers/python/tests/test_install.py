"""`pip install peers/python` works without a package index, and the version
is the project's."""
import importlib.util
import os
import pathlib
import subprocess
import sys

import pytest

from conftest import REPO

PACKAGE_FOLDER = pathlib.Path(__file__).resolve().parents[1]


@pytest.mark.skipif(importlib.util.find_spec("pip") is None, reason="pip is not installed for this Python")
def test_pip_installs_the_package_offline(tmp_path):
    target = tmp_path / "site"
    env = dict(os.environ, PIP_NO_INDEX="1", PIP_DISABLE_PIP_VERSION_CHECK="1")
    subprocess.run([sys.executable, "-m", "pip", "install", "--no-index", "--no-deps", "--quiet",
                    "--target", str(target), str(PACKAGE_FOLDER)], check=True, env=env, cwd=tmp_path)
    shown = subprocess.run(
        [sys.executable, "-c", "import fenwa_exchange as fx; print(fx.__file__); print(fx.__version__)"],
        check=True, capture_output=True, text=True, cwd=tmp_path,
        env=dict(os.environ, PYTHONPATH=str(target))).stdout.split("\n")
    assert pathlib.Path(shown[0]).resolve().parent == (target / "fenwa_exchange").resolve()
    assert shown[1] == (REPO / "VERSION").read_text().strip()
    assert (target / "fenwa_exchange" / "codec.py").exists()


def test_the_package_metadata_carries_the_project_version():
    pyproject = (PACKAGE_FOLDER / "pyproject.toml").read_text()
    assert 'version = "%s"' % (REPO / "VERSION").read_text().strip() in pyproject
