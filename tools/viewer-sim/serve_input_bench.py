#!/usr/bin/env python3
"""How long the stand-in (viewer-sim --serve) takes to answer one long line on
its standard input: from the first byte written to its answer read back.

Cases: an unknown command of 2 MB and of 20 MB (answered by an error line
that repeats the command), and a `select` of a million GUIDs (the model's
five named objects in turn; answered by a selection line). Each case runs
--runs times in one stand-in; the fastest and the median are printed.

usage: serve_input_bench.py [--program viewer-sim.exe] [--plugin fenwa.dll]
                            [--ifc-gen PATH] [--runs N]
Run from the repository after `make build` (or the targets viewer-sim,
fenwa and ifc-gen); it uses the Wine prefix build/wine (`make deps`).
"""
import argparse
import json
import os
import pathlib
import statistics
import subprocess
import sys
import tempfile
import threading
import queue
import time

repo = pathlib.Path(__file__).resolve().parents[2]
parser = argparse.ArgumentParser()
parser.add_argument("--program", default=str(repo / "build/win64/viewer-sim.exe"))
parser.add_argument("--plugin", default=str(repo / "build/win64/fenwa.dll"))
parser.add_argument("--ifc-gen", default=str(repo / "build/native/tools/ifc/ifc-gen"))
parser.add_argument("--runs", type=int, default=3)
args = parser.parse_args()

# Objects of ifc-gen's model with --objects 24 --seed 1.
GUIDS = ["1jvoaUggFGXPRNKswdHT$_", "2eRKD5D$YYEg5VDsqhxqZP", "2BS$tRpcI__WlyecvCNxTw",
         "2_J8s1Hi3GguFcR785rgzu", "1$UgxgLj63ccNKYKxK930J"]
MB = 1000 * 1000


def unknown_command(size):
    return "frobnicate " + "x" * (size - len("frobnicate "))


CASES = [
    ("a 2 MB line (unknown command)", unknown_command(2 * MB), lambda line: "error" in line),
    ("a 20 MB line (unknown command)", unknown_command(20 * MB), lambda line: "error" in line),
    ("select of 1,000,000 GUIDs (23 MB)", "select " + " ".join(GUIDS[i % 5] for i in range(MB)),
     lambda line: line.get("event") == "selection" and len(line.get("guids", [])) == 5),
]

work = pathlib.Path(tempfile.mkdtemp(prefix="serve-input-bench-"))
(work / "exchange").mkdir()
subprocess.run([args.ifc_gen, str(work / "house.ifc"), "--objects", "24", "--seed", "1"], check=True,
               stdout=subprocess.DEVNULL)
env = dict(os.environ, WINEPREFIX=os.environ.get("WINEPREFIX", str(repo / "build/wine")), WINEDEBUG="-all")
viewer = subprocess.Popen(["/usr/lib/wine/wine64", args.program, "--serve", "--exchange", str(work / "exchange"),
                           "--open", str(work / "house.ifc"), "--plugin", args.plugin],
                          stdin=subprocess.PIPE, stdout=subprocess.PIPE, env=env)
lines = queue.Queue()
threading.Thread(target=lambda: [lines.put(raw) for raw in viewer.stdout] + [lines.put(None)], daemon=True).start()


def wait_for(wanted):
    while True:
        raw = lines.get(timeout=600)
        if raw is None:
            sys.exit("the stand-in ended (exit %s)" % viewer.wait())
        line = json.loads(raw)
        if wanted(line):
            return line
        if "error" in line:
            sys.exit("unexpected: %s" % raw[:200])


wait_for(lambda line: line.get("event") == "load")
print("%-36s %10s %10s" % ("case", "fastest", "median"))
for name, text, answer in CASES:
    data = (text + "\n").encode("ascii")
    times = []
    for _ in range(args.runs):
        start = time.perf_counter()
        viewer.stdin.write(data)
        viewer.stdin.flush()
        wait_for(answer)
        times.append(time.perf_counter() - start)
    print("%-36s %9.3fs %9.3fs" % (name, min(times), statistics.median(times)), flush=True)
viewer.stdin.write(b"quit\n")
viewer.stdin.flush()
viewer.wait(timeout=600)
subprocess.run(["rm", "-rf", str(work)])
