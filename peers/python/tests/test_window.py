"""Which viewer message 1025 goes to: the identity of a folder as the plug-in
shows it on its window (the values docs/protocol.md gives, computed apart),
and the choice among the plug-in windows found."""
import pytest

from fenwa_exchange.window import folder_identity, window_to_poke


@pytest.mark.parametrize("path, identity", [
    ("c:\\x\\fenwa\\", 0xc211c329aa646437),
    ("C:/X/Y/../Fenwa", 0xc211c329aa646437),
    ("C:\\X\\.\\\\Fenwa", 0xc211c329aa646437),
    ("\\\\srv\\Share\\x", 0x5e067d128e13513f),
    ("\\\\srv\\share\\x\\..\\..\\x", 0x5e067d128e13513f),
    ("C:\\", 0xec15e89d81b27a4c),
    ("C:\\..", 0xec15e89d81b27a4c),
])
def test_folder_identity_is_the_documented_hash(path, identity):
    assert folder_identity(path) == identity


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
