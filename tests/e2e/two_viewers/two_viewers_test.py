#!/usr/bin/env python3
"""Two viewers of one user on one desktop and one exchange folder: two
stand-ins (viewer-sim.exe --serve) under Wine, each with the real plug-in.
The viewer switched on last holds the exchange of the folder: the other one's
toggle pops up, it publishes nothing more, and message 1025 sent to it takes
nothing from the folder. The folder is the same however a viewer spells it:
a \\?\ path, a symbolic link, another drive letter mapped onto it, its short
name; fenwa-peer finds the viewer that holds it through each of them. Every
wait is on a JSON line of a stand-in, on a file the plug-in writes or on a
program's output; the timeouts only bound a failure.

usage: two_viewers_test.py --repo DIR --win64 DIR --models DIR --temp DIR
"""
import argparse
import json
import os
import pathlib
import queue
import shutil
import subprocess
import sys
import threading
import time

TIMEOUT = 120   # seconds; only a failure waits this long
WINE = "/usr/lib/wine/wine64"
# Objects of small.ifc (ifc-gen --objects 24 --seed 1).
WALL1, WALL2 = "1jvoaUggFGXPRNKswdHT$_", "2eRKD5D$YYEg5VDsqhxqZP"

parser = argparse.ArgumentParser()
for option in ("--repo", "--win64", "--models", "--temp"):
    parser.add_argument(option, required=True)
args = parser.parse_args()
repo, win64, temp = pathlib.Path(args.repo), pathlib.Path(args.win64), pathlib.Path(args.temp)
passed, failed = 0, 0


def check(what, ok, detail=""):
    global passed, failed
    passed, failed = passed + bool(ok), failed + (not ok)
    print(("  ok   " if ok else "  FAIL ") + what + ("" if ok else ": " + str(detail)), flush=True)
    return ok


def windows_path(path):
    return "Z:" + str(path).replace("/", "\\")


shutil.rmtree(temp, ignore_errors=True)
exchange = temp / "exchange folder of a user"   # long: its short name differs
exchange.mkdir(parents=True)
# The Wine prefix CTest gives (one of the test's own), else build/wine.
if "WINEPREFIX" not in os.environ:
    subprocess.run([str(repo / "scripts" / "wine-prefix.sh")], check=True)
env = dict(os.environ, WINEDEBUG="-all")
env.setdefault("WINEPREFIX", str(repo / "build" / "wine"))
prefix = pathlib.Path(env["WINEPREFIX"])


class StandIn:
    """One viewer: its JSON lines arrive on a queue, read by a thread."""

    def __init__(self, name, folder=None):
        self.name = name
        self.process = subprocess.Popen(
            [WINE, str(win64 / "viewer-sim.exe"), "--serve", "--exchange", folder or windows_path(exchange),
             "--open", windows_path(pathlib.Path(args.models) / "small.ifc"), "--plugin", windows_path(win64 / "fenwa.dll")],
            env=env, stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        self.lines = queue.Queue()
        threading.Thread(target=self.read, daemon=True).start()

    def read(self):
        for raw in self.process.stdout:
            try:
                self.lines.put(json.loads(raw))
            except ValueError:
                self.lines.put({"unreadable": raw.decode("utf-8", "replace")})
        self.lines.put(None)

    def next(self, wanted, what):
        """Waits for the first line with these fields; returns the lines before it."""
        before = []
        deadline = time.monotonic() + TIMEOUT
        while time.monotonic() < deadline:
            try:
                line = self.lines.get(timeout=max(0.1, deadline - time.monotonic()))
            except queue.Empty:
                break
            if line is None:
                check("%s: %s" % (self.name, what), False, "the stand-in ended")
                return before
            if all(line.get(k) == v for k, v in wanted.items()):
                check("%s: %s" % (self.name, what), True)
                return before
            before.append(line)
        check("%s: %s" % (self.name, what), False, "no %s within %d s" % (wanted, TIMEOUT))
        return before

    def command(self, text):
        self.process.stdin.write((text + "\n").encode("utf-8"))
        self.process.stdin.flush()

    def quit(self):
        if self.process.poll() is None:
            self.command("quit")
            try:
                self.process.wait(timeout=TIMEOUT)
            except subprocess.TimeoutExpired:
                self.process.kill()


def short_name(folder):
    """The folder's short 8.3 path as Wine gives it (dir /x)."""
    listing = subprocess.run([WINE, "cmd", "/c", "dir /x " + windows_path(folder.parent)], env=env,
                             capture_output=True, text=True, timeout=TIMEOUT).stdout
    for line in listing.splitlines():
        words = line.split()
        if line.endswith(" " + folder.name) and "<DIR>" in words:
            return windows_path(folder.parent) + "\\" + words[words.index("<DIR>") + 1]
    return None


def peer_status(folder):
    """fenwa-peer status for the folder as spelled, run under Wine."""
    return subprocess.run([WINE, str(win64 / "fenwa-peer.exe"), "--dir", folder, "status"], env=env,
                          capture_output=True, text=True, timeout=TIMEOUT).stdout


def guid_file():
    path = exchange / "GUID.fenwa"
    return path.read_bytes().decode("utf-16-le") if path.exists() else None


def wait_for_file(text, what):
    deadline = time.monotonic() + TIMEOUT
    while time.monotonic() < deadline and guid_file() != text:
        time.sleep(0.05)
    return check(what, guid_file() == text, guid_file())


# A link to the folder, and another drive letter mapped onto it, made before
# any viewer starts, as a user's are: Wine numbers a volume by the drive
# letters that reach it, and the viewers compute their folder's identity
# when they switch on.
(temp / "link").symlink_to(exchange, target_is_directory=True)
mapped = prefix / "dosdevices" / "y:"
if mapped.is_symlink():
    mapped.unlink()
mapped.symlink_to(exchange, target_is_directory=True)

first = StandIn("first viewer")
second = None
try:
    first.next({"event": "ready"}, "switched on and ready")
    first.command("select " + WALL1)
    first.next({"event": "selection", "guids": [WALL1]}, "the user selects wall 1")
    wait_for_file(WALL1, "the first viewer publishes its selection")

    # The user switches on in a second viewer over the same folder: it takes the exchange.
    second = StandIn("second viewer")
    second.next({"event": "ready"}, "switched on and ready")
    first.next({"event": "exchange", "on": False}, "its toggle pops up: the second viewer holds the exchange")

    # The first viewer, off, publishes nothing more; the second publishes.
    first.command("select " + WALL2)
    first.next({"event": "selection", "guids": [WALL2]}, "the user selects wall 2")
    second.command("select " + WALL2)
    second.next({"event": "selection", "guids": [WALL2]}, "the user selects wall 2")
    wait_for_file(WALL2, "the second viewer publishes its selection")
    first.command("select " + WALL1)
    first.next({"event": "selection", "guids": [WALL1]}, "the user selects wall 1 again")
    # The line comes once the plug-in has handled the selection.
    check("the first viewer, switched off, did not write its selection", guid_file() == WALL2, guid_file())

    # Message 1025 to the first viewer, which is off: it takes nothing from
    # the folder the second viewer holds. What a poll changes is told before
    # the poke's own line.
    (exchange / "GUID.fenwa").write_bytes((WALL2 + "\r\n" + WALL1).encode("utf-16-le"))
    first.command("poke")
    told = first.next({"event": "poke"}, "message 1025 handled")
    check("the first viewer took no list from the folder the second one holds",
          not [line for line in told if line.get("event") in ("selection", "load")], told)
    # The second viewer takes the list at its next tick.
    second.next({"event": "selection", "guids": [WALL2, WALL1]}, "the second viewer takes the external application's list")

    # Switched on again in the first viewer: it takes the exchange back.
    first.command("exchange on")
    first.next({"event": "exchange", "on": True}, "switched on again")
    second.next({"event": "exchange", "on": False}, "its toggle pops up: the first viewer holds the exchange again")
    second.quit()
    second = None

    # The same folder spelled otherwise by a second viewer: it is the same
    # folder all the same, and the first one yields it.
    spellings = [("a \\\\?\\ path", "\\\\?\\" + windows_path(exchange)),
                 ("a symbolic link", windows_path(temp / "link")),
                 ("another drive letter mapped onto it", "Y:\\"),
                 ("its short name", short_name(exchange))]
    for what, spelling in spellings:
        if not check("the folder spelled as " + what, spelling, "no short name"):
            continue
        status = peer_status(spelling)
        check("fenwa-peer finds the viewer that holds the folder through " + what,
              "exchange of this folder: held by a viewer" in status, status)
        second = StandIn("a viewer on " + what, spelling)
        second.next({"event": "ready"}, "switched on and ready")
        first.next({"event": "exchange", "on": False}, "its toggle pops up: the same folder, spelled as " + what)
        second.quit()
        second = None
        first.command("exchange on")
        first.next({"event": "exchange", "on": True}, "switched on again")
finally:
    first.quit()
    if second:
        second.quit()
    mapped.unlink()

print("%d passed, %d failed" % (passed, failed))
sys.exit(1 if failed else 0)
