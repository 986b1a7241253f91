#!/usr/bin/env python3
"""End to end with the Python and C# peers running natively beside the viewer
simulator under Wine, through one shared exchange folder.

viewer-sim plays native-peers.scn with fenwa.dll; this driver plays the
external application in each scenario's $EXCHANGE: the Python peer
(fenwa_exchange, in this process) in scenario 1, the C# peer
(Fenwa.Exchange.dll under mono, one step a run) in scenario 2. The two sides
take turns through the scenario's sync folder (see native-peers.scn).
"""
import argparse
import json
import os
import pathlib
import shutil
import signal
import subprocess
import sys
import threading
import time

HERE = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parents[2] / "peers" / "python"))
import fenwa_exchange as fx  # noqa: E402

G1, G2, G3, D1 = "2O2Fr$t4X7Zf8NOew3FLOH", "1hOSvn6df7F8_7GcBWlRGQ", "0M6o7Znnv7hxsbWgeu7oQq", "3cUkl32yn9qRSPvBJVyWYp"
HOUSE, OTHER = "C:\\Models\\House.ifc", "C:\\Models\\Other.ifc"
TURN_TIMEOUT = 240      # seconds a side may take for its turn, on a loaded machine too
ANSWER_TIMEOUT = 60


class PythonPeer:
    name = "Python"

    def select(self, folder, guids):
        due = fx.write_selection(folder, guids)
        return due, due and fx.wait_for_answer(folder, timeout=ANSWER_TIMEOUT)

    def model(self, folder, path):
        due = fx.write_model(folder, path)
        return due, due and fx.wait_for_answer(folder, timeout=ANSWER_TIMEOUT)

    def model_without_waiting(self, folder, path):
        return fx.write_model(folder, path)

    def read(self, folder):
        properties = fx.read_properties(folder)
        return {"model": fx.read_model(folder), "selection": fx.read_selection(folder),
                "properties": None if properties is None else [list(p) for p in properties],
                "poked": fx.poke()}


class DotnetPeer:
    name = "C#"

    def __init__(self, mono, program):
        self.command = [mono, str(program)]

    def _step(self, folder, *args):
        done = subprocess.run(self.command + [str(folder)] + list(args), capture_output=True, text=True,
                              timeout=ANSWER_TIMEOUT + 30)
        if done.returncode != 0:
            raise RuntimeError("C# peer %s failed (%d): %s" % (args, done.returncode, done.stdout + done.stderr))
        return json.loads(done.stdout)

    def select(self, folder, guids):
        answer = self._step(folder, "select", *guids)
        return answer["due"], answer["answered"]

    def model(self, folder, path):
        answer = self._step(folder, "model", path)
        return answer["due"], answer["answered"]

    def model_without_waiting(self, folder, path):
        return self._step(folder, "write-model", path)["due"]

    def read(self, folder):
        return self._step(folder, "read")


class Checks:
    def __init__(self):
        self.passed = 0
        self.failures = []

    def equal(self, what, actual, expected):
        if actual == expected:
            self.passed += 1
            print("  ok   %s" % what)
        else:
            self.failures.append(what)
            print("  FAIL %s: got %r, expected %r" % (what, actual, expected))


def run_turns(peer, checks, exchange):
    """The peer's two turns; each ends when the viewer may go on."""
    seen = peer.read(exchange)
    checks.equal("reads the model the viewer opened", seen["model"], HOUSE)
    checks.equal("reads the viewer's selection", seen["selection"], [G1, G2])
    checks.equal("reads the first object's properties", seen["properties"],
                 [["Name", "Wall 01"], ["Width", "0.25"], ["LoadBearing", "false;"], ["Note", "a\\b\r\nc"]])
    checks.equal("poke finds no window outside Wine", seen["poked"], False)

    checks.equal("selects wall2 and gets the answer", peer.select(exchange, [G2]), (True, True))
    checks.equal("wall2's properties", peer.read(exchange)["properties"], [["Name", "Wall 02"]])
    checks.equal("the same list again is due no answer", peer.select(exchange, [G2]), (False, False))
    checks.equal("loads Other.ifc, where wall2 is unknown", peer.model(exchange, OTHER), (True, True))
    seen = peer.read(exchange)
    checks.equal("File.fenwa names Other.ifc", seen["model"], OTHER)
    checks.equal("an unknown first GUID: no properties", seen["properties"], [])
    checks.equal("selects the slab in Other.ifc", peer.select(exchange, [G3]), (True, True))
    checks.equal("the slab's properties", peer.read(exchange)["properties"], [["Name", "Slab 01"]])
    # A path the viewer cannot open: the peer guesses an answer is due, and
    # removes nothing for it (the plug-in will write nothing: the list stays).
    checks.equal("a path the viewer cannot open is taken for due",
                 peer.model_without_waiting(exchange, "C:\\Models\\Missing.ifc"), True)
    checks.equal("the slab's properties stay", peer.read(exchange)["properties"], [["Name", "Slab 01"]])


def run_second_turn(peer, checks, exchange):
    seen = peer.read(exchange)
    checks.equal("reads the model the user opened again", seen["model"], HOUSE)
    checks.equal("reads the door the user selected", seen["selection"], [D1])
    checks.equal("reads the door's properties", seen["properties"], [["Name", "Door 01"]])


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--repo", required=True)
    parser.add_argument("--win64", required=True)
    parser.add_argument("--run-under-wine", required=True)
    parser.add_argument("--temp", required=True)
    parser.add_argument("--mono", required=True)
    parser.add_argument("--dotnet-step", required=True)
    args = parser.parse_args()

    started = time.monotonic()
    root = pathlib.Path(args.temp)
    shutil.rmtree(root, ignore_errors=True)
    viewer = subprocess.Popen(
        [args.run_under_wine, args.repo, args.win64, "viewer-sim.exe", "--plugin", str(pathlib.Path(args.win64) / "fenwa.dll"),
         "--temp", str(root), "--quiet", str(HERE / "native-peers.scn")],
        stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, start_new_session=True)
    output = []
    reader = threading.Thread(target=lambda: output.extend(viewer.stdout), daemon=True)
    reader.start()

    def wait_for_viewer(path):
        deadline = time.monotonic() + TURN_TIMEOUT
        while not path.exists():
            if viewer.poll() is not None:
                raise RuntimeError("viewer-sim ended before writing %s" % path)
            if time.monotonic() > deadline:
                raise RuntimeError("viewer-sim did not write %s within %d s" % (path, TURN_TIMEOUT))
            time.sleep(0.05)

    def go_on(sync, step):
        # The answer that fenwa-peer wait in the scenario waits for.
        fx.replace_file(sync / fx.PROPERTIES_FILE, fx.encode("go = %d" % step))

    checks = Checks()
    peers = [PythonPeer(), DotnetPeer(args.mono, args.dotnet_step)]
    try:
        for index, peer in enumerate(peers, start=1):
            temp = root / str(index)
            exchange, sync = temp / "exchange", temp / "sync"
            print("%s peer (scenario %d, %s):" % (peer.name, index, exchange))
            turn_started = time.monotonic()
            wait_for_viewer(sync / "step-1")
            run_turns(peer, checks, exchange)
            go_on(sync, 1)
            wait_for_viewer(sync / "step-2")
            run_second_turn(peer, checks, exchange)
            go_on(sync, 2)
            print("  %s peer's turns took %.1f s" % (peer.name, time.monotonic() - turn_started))
        viewer.wait(timeout=TURN_TIMEOUT)
    except Exception as problem:   # a side that never came: stop the viewer and tell
        checks.failures.append(str(problem))
        print("FAIL %s" % problem)
        os.killpg(viewer.pid, signal.SIGKILL)
        viewer.wait()
    reader.join(timeout=10)

    viewer_passed = viewer.returncode == 0 and any(line.startswith("2 passed, 0 failed") for line in output)
    print("viewer-sim (exit %s):" % viewer.returncode)
    print("".join("  | " + line for line in output), end="")
    if not viewer_passed:
        checks.failures.append("viewer-sim's scenarios")
    print("native peers end to end: %.1f s" % (time.monotonic() - started))
    print("%d passed, %d failed" % (checks.passed + viewer_passed, len(checks.failures)))
    return 0 if not checks.failures else 1


if __name__ == "__main__":
    sys.exit(main())
