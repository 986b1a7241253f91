"""Which viewer message 1025 goes to: the identity of a folder as the plug-in
shows it on its window (the values docs/protocol.md gives, computed apart),
and the choice among the plug-in windows found."""
import os

import pytest

from fenwa_exchange.window import file_system_identity, folder_identity, path_identity, window_to_poke


@pytest.mark.parametrize("volume, index, identity", [
    (0x1234ABCD, 0x0001000200030004, 0xb8609c5b95c75a4b),
    (0, 0, 0x5467b0da1d106495),
])
def test_file_system_identity_is_the_documented_hash(volume, index, identity):
    assert file_system_identity(volume, index) == identity


def test_every_spelling_of_an_existing_folder_gives_the_file_systems_identity(tmp_path):
    (tmp_path / "exchange").mkdir()
    (tmp_path / "other").mkdir()
    os.symlink(tmp_path / "exchange", tmp_path / "link", target_is_directory=True)
    identity = folder_identity(tmp_path / "exchange")
    assert identity != path_identity(str(tmp_path / "exchange"))
    for spelling in (tmp_path / "link", str(tmp_path / "link") + os.sep, os.path.join(tmp_path, "other", "..", "exchange")):
        assert folder_identity(spelling) == identity, spelling
    assert folder_identity(tmp_path / "other") != identity


@pytest.mark.parametrize("path, identity", [
    ("c:\\x\\fenwa\\", 0xc211c329aa646437),
    ("C:/X/Y/../Fenwa", 0xc211c329aa646437),
    ("C:\\X\\.\\\\Fenwa", 0xc211c329aa646437),
    ("\\\\srv\\Share\\x", 0x5e067d128e13513f),
    ("\\\\srv\\share\\x\\..\\..\\x", 0x5e067d128e13513f),
    ("C:\\", 0xec15e89d81b27a4c),
    ("C:\\..", 0xec15e89d81b27a4c),
])
def test_a_folder_that_cannot_be_opened_is_known_by_the_documented_hash_of_its_path(path, identity):
    assert folder_identity(path) == identity
    assert path_identity(path) == identity


def test_only_ascii_letters_fold():
    assert folder_identity("C:\\X\\Caf\u00e9") != folder_identity("C:\\X\\CAF\u00c9")


@pytest.mark.parametrize("held, folder, chosen", [
    ([], 7, None),
    ([0, 9, 7], 7, 2),     # the one holding the folder
    ([0, 9], 7, 0),        # none holds it: the first
    ([0, 9, 7], 0, 1),     # no folder: one that holds any
    ([0, 0], 0, 0),        # all off: the first
])
def test_window_to_poke(held, folder, chosen):
    assert window_to_poke(held, folder) == chosen
