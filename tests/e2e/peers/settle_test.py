#!/usr/bin/env python3
"""No reader ever meets a file that the plug-in is still writing.

The plug-in writes a file beside its place and then puts it there in one
step, so a reader finds the old file whole or the new one. Against the
stand-in viewer (viewer-sim.exe --serve under Wine, with the plug-in), the
user selects two objects in turn, many times; meanwhile every peer follows
the exchange folder with its fast interval (5 ms):

  - watchers: the Python peer's watch (in this process), `fenwa-peer watch`
    (the C++ library), the C# peer's Watch (under mono);
  - one-shot readers, in a loop: the Python peer's read_selection and
    read_properties, `fenwa-peer selection` and `properties` (the C++
    library's), the C# peer's ReadSelection and ReadProperties;
  - a plain reader that reads each file once, as fast as it can, with no
    settling and no retry: what a reader meets at any moment.

Every list and every set of properties that any of them hands over must be
one that the plug-in finished writing: the list of one of the two objects,
and that object's properties as its IFC text states them (an independent
table below), never an empty list, empty properties or a value cut short.
In the last rounds one object has a property value of 3,000,000 characters.

Ordered by handshake only: each selection is made once the stand-in has told
the previous one and (with --pace watchers, the default) every watcher has
reported it. Timeouts only bound a failure.

usage: settle_test.py --repo DIR --win64 DIR --peer FENWA_PEER --ifc-gen IFC_GEN --mono MONO
                      --dotnet-step EXE --temp DIR [--rounds N] [--big-rounds N] [--pace watchers|stand-in]
                      [--python-peer DIR]
Prints the faults of each peer and a closing "N passed, N failed" line.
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

TIMEOUT = 180   # seconds; only a failure waits this long
HERE = pathlib.Path(__file__).resolve().parent

parser = argparse.ArgumentParser()
for option in ("--repo", "--win64", "--peer", "--ifc-gen", "--mono", "--dotnet-step", "--temp"):
    parser.add_argument(option, required=True)
parser.add_argument("--rounds", type=int, default=200)
parser.add_argument("--big-rounds", type=int, default=4)
parser.add_argument("--pace", choices=("watchers", "stand-in"), default="watchers")
parser.add_argument("--python-peer", default=str(HERE.parents[2] / "peers" / "python"),
                    help="the folder holding the Python package fenwa_exchange")
args = parser.parse_args()
sys.path.insert(0, args.python_peer)
import fenwa_exchange as fx  # noqa: E402

# Objects of the model that ifc-gen writes with --objects 24 --seed 1, and
# their properties as its IFC text states them.
WALL, DOOR, WALL2 = "1jvoaUggFGXPRNKswdHT$_", "2_J8s1Hi3GguFcR785rgzu", "2eRKD5D$YYEg5VDsqhxqZP"
BIG_VALUE = "x" * 3000000     # the Note of Wall 02, written into the model's text below
PROPERTIES = {
    WALL: [("Reference", "W-0001"), ("IsExternal", "false;"), ("ThermalTransmittance", "1.73"), ("Layers", "4"),
           ("Location", "Gescho\u00df 01 Ost"), ("Note", "Plan C:\\Fenwa\\Walls\nO'Neill's revision 2"),
           ("Checked", "false;")],
    DOOR: [("Reference", "D-0001"), ("IsExternal", "true"), ("ThermalTransmittance", "1.01"), ("Panels", "2"),
           ("Location", "Gescho\u00df 01 West"), ("Note", "Plan C:\\Fenwa\\Doors\nO'Neill's revision 4"),
           ("Checked", "true"), ("Remark", "")],
    WALL2: [("Reference", "W-0002"), ("IsExternal", "false;"), ("ThermalTransmittance", "0.7"), ("Layers", "1"),
            ("Location", "Gescho\u00df 01 S\u00fcd"), ("Note", BIG_VALUE), ("Checked", "")],
}

temp = pathlib.Path(args.temp)
shutil.rmtree(temp, ignore_errors=True)
exchange = temp / "exchange"
exchange.mkdir(parents=True)
passed, failed = 0, 0


def check(what, ok, detail=""):
    global passed, failed
    passed, failed = passed + bool(ok), failed + (not ok)
    print(("  ok   " if ok else "  FAIL ") + what + ("" if ok else ": " + str(detail)[:2000]), flush=True)
    return ok


def finish():
    print("%d passed, %d failed" % (passed, failed), flush=True)
    sys.exit(1 if failed else 0)


# --- the model: ifc-gen's, with Wall 02's Note 3,000,000 characters long -------
model = temp / "model.ifc"
subprocess.run([args.ifc_gen, str(model), "--objects", "24", "--seed", "1"], check=True, capture_output=True)
text = model.read_text(encoding="ascii")
note = "IFCTEXT('Plan C:\\\\Fenwa\\\\Walls\\X2\\000A\\X0\\O''Neill''s revision 3')"
wall2 = text.find("IFCWALL('%s'" % WALL2)
if not check("the model holds Wall 02 and its Note", 0 <= wall2 < text.find(note, wall2)):
    finish()
model.write_text(text[:wall2] + text[wall2:].replace(note, "IFCTEXT('%s')" % BIG_VALUE, 1), encoding="ascii")


def kind_of_fault(name, value):
    """None for a file the plug-in finished writing, else what is wrong with it.
    A missing file is none of that: no file was there to be cut (before the
    first selection, GUID.fenwa and Properties.fenwa are not there yet)."""
    if value is None:
        return None
    if name == fx.SELECTION_FILE:
        if value == []:
            return "empty list"
        return None if value in ([WALL], [DOOR], [WALL2]) else "other list"
    if name == fx.PROPERTIES_FILE:
        value = [tuple(p) for p in value]
        if value == []:
            return "empty properties"
        if value in PROPERTIES.values():
            return None
        if value and len(value) >= 6 and value[5][0] == "Note" and len(value[5][1]) < len(BIG_VALUE) and \
                value[:5] == PROPERTIES[WALL2][:5]:
            return "value cut at %d characters" % len(value[5][1])
        return "other properties"
    return None


class Follower:
    """One peer's reports, as (file name, value) pairs, in the order told."""

    def __init__(self, name):
        self.name = name
        self.reports = []
        self.latest = {}
        self.changed = threading.Condition()
        self.broken = None

    def tell(self, file_name, value):
        if file_name == fx.PROPERTIES_FILE and value is not None:   # pairs, objects or tuples: [name, value]
            value = [[p["name"], p["value"]] if isinstance(p, dict) else list(p) for p in value]
        with self.changed:
            self.reports.append((file_name, value))
            self.latest[file_name] = value
            self.changed.notify_all()

    def fail(self, why):
        with self.changed:
            self.broken = why
            self.changed.notify_all()

    def wait_for(self, wanted):
        """Until the latest report of each file is the wanted value."""
        deadline = time.monotonic() + TIMEOUT
        with self.changed:
            while any(self.latest.get(f) != v for f, v in wanted.items()):
                if self.broken or not self.changed.wait(max(0, deadline - time.monotonic())):
                    return False
        return True

    def faults(self):
        with self.changed:
            found = [(f, kind_of_fault(f, v)) for f, v in self.reports]
        return [fault for fault in found if fault[1]]


def values_of(line):
    """A JSON line of a peer program: (file name, value) pairs."""
    if "file" in line:
        return [(line["file"], line["value"])]
    if "selection" in line:
        return [(fx.SELECTION_FILE, line["selection"])]
    return [(fx.PROPERTIES_FILE, line["properties"])]


def follow_lines(follower, process):
    for raw in process.stdout:
        try:
            for file_name, value in values_of(json.loads(raw)):
                follower.tell(file_name, value)
        except ValueError:
            follower.fail("not a JSON line: %r" % raw[:200])
    if not stop.is_set():
        follower.fail("ended")


stop = threading.Event()
processes = []


def follow_errors(follower, process):
    for line in process.stderr:
        if "watching" in line:
            follower.tell("watching", True)


def start(follower, command):
    process = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                               text=True)
    processes.append(process)
    threading.Thread(target=follow_lines, args=(follower, process), daemon=True).start()
    threading.Thread(target=follow_errors, args=(follower, process), daemon=True).start()
    return process


def python_watch(follower):
    try:
        for change in fx.watch(exchange, interval=0.005, stop=stop, initial=True):
            follower.tell(change.name, change.value)
    except Exception as error:  # noqa: BLE001 - told as the follower's failure
        follower.fail(repr(error))


def python_reads(follower):
    try:
        while not stop.is_set():
            follower.tell(fx.SELECTION_FILE, fx.read_selection(exchange))
            properties = fx.read_properties(exchange)
            follower.tell(fx.PROPERTIES_FILE, properties)
    except Exception as error:  # noqa: BLE001
        follower.fail(repr(error))


def raw_reads(follower):
    """Each file read once, no settling, no retry, as often as it can."""
    readers = ((fx.SELECTION_FILE, fx.selection_from_text), (fx.PROPERTIES_FILE, fx.properties_from_text))
    while not stop.is_set():
        for file_name, reader in readers:
            try:
                data = (exchange / file_name).read_bytes()
            except FileNotFoundError:
                continue
            follower.tell(file_name, reader(fx.decode(data)))


def tool_reads(follower):
    while not stop.is_set():
        for command, file_name in (("selection", fx.SELECTION_FILE), ("properties", fx.PROPERTIES_FILE)):
            shown = subprocess.run([args.peer, "--dir", str(exchange), command, "--json"], capture_output=True,
                                   text=True)
            if shown.returncode == 3 and "no such file" in shown.stderr:
                continue
            if shown.returncode != 0:
                follower.fail(shown.stderr)
                return
            follower.tell(file_name, json.loads(shown.stdout))


# --- the stand-in ---------------------------------------------------------------
viewer = subprocess.Popen([str(HERE.parent / "run-under-wine.sh"), args.repo, args.win64, "viewer-sim.exe", "--serve",
                           "--exchange", str(exchange), "--open", str(model),
                           "--plugin", str(pathlib.Path(args.win64) / "fenwa.dll")],
                          stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=open(temp / "stand-in.stderr", "w"))
told = queue.Queue()
threading.Thread(target=lambda: [told.put(json.loads(raw)) for raw in viewer.stdout] + [told.put(None)],
                 daemon=True).start()


def stand_in_tells(wanted):
    deadline = time.monotonic() + TIMEOUT
    while True:
        try:
            line = told.get(timeout=max(0.0, deadline - time.monotonic()))
        except queue.Empty:
            return None
        if line is None or "error" in line:
            return None
        if wanted(line):
            return line


def command(text):
    viewer.stdin.write((text + "\n").encode("utf-8"))
    viewer.stdin.flush()


watchers, readers = [], []
try:
    if not check("the stand-in is ready", stand_in_tells(lambda line: line.get("event") == "ready")) or \
            not check("the stand-in opened the model", stand_in_tells(lambda line: line.get("event") == "load")):
        finish()

    watchers = [Follower("Python watch"), Follower("fenwa-peer watch"), Follower("C# Watch")]
    readers = [Follower("Python reads"), Follower("fenwa-peer reads"), Follower("C# reads"), Follower("plain reads")]
    threading.Thread(target=python_watch, args=(watchers[0],), daemon=True).start()
    start(watchers[1], [args.peer, "--dir", str(exchange), "watch", "--interval", "5", "--json"])
    start(watchers[2], [args.mono, args.dotnet_step, str(exchange), "watch", "5"])
    # Every watcher has taken its first look once it tells the files as they
    # are (the Python and C# peers) or says it is watching (fenwa-peer).
    for watcher in watchers:
        if not check(watcher.name + " is watching",
                     watcher.wait_for({fx.MODEL_FILE: fx.read_model(exchange)} if watcher is not watchers[1]
                                      else {"watching": True}) and not watcher.broken, watcher.broken):
            finish()
    threading.Thread(target=python_reads, args=(readers[0],), daemon=True).start()
    threading.Thread(target=tool_reads, args=(readers[1],), daemon=True).start()
    start(readers[2], [args.mono, args.dotnet_step, str(exchange), "reads"])
    threading.Thread(target=raw_reads, args=(readers[3],), daemon=True).start()

    turns = [WALL if i % 2 == 0 else DOOR for i in range(args.rounds)]
    turns += [WALL2 if i % 2 == 0 else DOOR for i in range(args.big_rounds)]
    started = time.monotonic()
    for i, guid in enumerate(turns):
        command("select " + guid)
        if not stand_in_tells(lambda line: line.get("event") == "selection" and line.get("guids") == [guid]):
            check("the stand-in tells selection %d" % (i + 1), False)
            break
        wanted = {fx.SELECTION_FILE: [guid], fx.PROPERTIES_FILE: [list(p) for p in PROPERTIES[guid]]}
        last = i == len(turns) - 1
        if args.pace == "watchers" or last:
            late = [w.name for w in watchers if not w.wait_for(wanted)]
            if late:
                check("every watcher reports selection %d" % (i + 1), False, late)
                break
    print("       %d selections in %.1f s" % (len(turns), time.monotonic() - started), flush=True)
    stop.set()
    for process in processes:
        process.stdin.close()
    for follower in watchers + readers:
        faults = follower.faults()
        counts = {}
        for _, kind in faults:
            kind = "value cut" if kind.startswith("value cut") else kind
            counts[kind] = counts.get(kind, 0) + 1
        print("       %s: %d reports; %s" % (follower.name, len(follower.reports),
                                            ", ".join("%d %s" % (n, k) for k, n in sorted(counts.items()))
                                            or "no fault"), flush=True)
        check(follower.name + " hands over only finished files", not faults and not follower.broken,
              (follower.broken or "") + " " + "; ".join(kind for _, kind in faults[:20]))
    command("quit")
    check("the stand-in stops", stand_in_tells(lambda line: line.get("event") == "stopped"))
finally:
    stop.set()
    for process in processes + [viewer]:
        if process.poll() is None:
            process.kill()
finish()
