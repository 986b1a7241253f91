#!/usr/bin/env python3
"""Instructions per call of the plug-in's entry point in the exchange
benchmarks, counted by callgrind: the same for the same binary and inputs
whatever else the machine runs, so that two builds compare on a shared,
loaded machine where times do not (scripts/bench.sh gives the times).

For each case the benchmark runs twice under callgrind, for different
lengths; the figure is the inclusive instruction count of the entry point
over the calls the benchmark makes, as the difference between the two runs
divided by the difference of their calls: what one more call costs, without
what only the first one does. The viewer's side (the benchmark's stand-in viewer) is included.

usage: scripts/bench_instructions.py [--case NAME/N ...] BINARY [BINARY ...]
       (default BINARY: build/bench/exchange_bench; default cases below)
"""
import argparse
import os
import re
import subprocess
import sys
import tempfile

# The entry point of each case; where a build inlines it into the door all
# events go through, that door (each case raises one kind of event only).
ENTRY = {
    "publish_selection": ("Exchange::on_selection_change()", "Exchange::arrive(Event)"),
    "apply_guid_list": ("Exchange::read_fenwa_guid()",),
    "apply_near_read": ("Exchange::read_fenwa_guid()",),
    "idle_poll": ("Exchange::read_fenwa_data()", "Exchange::arrive(Event)"),
    "save_properties": ("Exchange::save_propertis(unsigned long)",),
}
CASES = ["publish_selection/10000", "publish_selection/100000", "publish_selection/1000000",
         "apply_guid_list/10000", "apply_guid_list/100000", "apply_near_read/100000", "apply_near_read/1000000",
         "idle_poll/10", "idle_poll/10000", "idle_poll/1000000", "save_properties/10000"]


def calls_and_cost(out_file, function):
    """Calls of `function` from the benchmark's own code, and their inclusive
    Ir, from a callgrind output file. Calls the plug-in makes itself (the
    toggle's poll, before any folder is set) are not the case's work."""
    names, calls, cost = {}, 0, 0
    pending = None   # the calls= line just read, when it calls `function`
    caller = target = None
    with open(out_file) as lines:
        for line in lines:
            match = re.match(r"c?fn=\((\d+)\)(?: (.*))?", line)
            if match:
                number, name = match.groups()
                if name:
                    names[number] = name.strip()
                if line.startswith("cfn="):
                    target = names.get(number)
                else:
                    caller = names.get(number, "")
                continue
            if line.startswith("calls="):
                from_bench = "Exchange::" not in caller and "Plugin::" not in caller
                pending = int(line.split("=", 1)[1].split()[0]) if target == function and from_bench else None
                continue
            if pending is not None:
                parts = line.split()
                calls += pending
                cost += int(parts[1]) if len(parts) > 1 else 0
                pending = None
    return calls, cost


def run(binary, case, min_time):
    name, n = case.split("/")
    with tempfile.TemporaryDirectory(dir="/dev/shm" if os.access("/dev/shm", os.W_OK) else None) as folder:
        out = os.path.join(folder, "callgrind.out")
        subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=" + out, binary,
                        "--benchmark_filter=^%s/plugin/%s/" % (name, n), "--benchmark_min_time=%g" % min_time,
                        "--benchmark_repetitions=1"],
                       env=dict(os.environ, TMPDIR=folder), check=True, capture_output=True)
        for entry in ENTRY[name]:
            calls, cost = calls_and_cost(out, entry)
            if calls:
                return calls, cost
        return 0, 0


def measure(binary, case):
    """The instructions of one more call: two runs of different lengths, the
    difference of their costs over the difference of their calls, so that
    what only the first call does (memory taken once) is left out."""
    calls_short, cost_short = run(binary, case, 0.01)
    for min_time in (0.2, 1.0, 5.0):
        calls_long, cost_long = run(binary, case, min_time)
        if calls_long > calls_short:
            return (cost_long - cost_short) / (calls_long - calls_short)
    return float("nan")


parser = argparse.ArgumentParser()
parser.add_argument("--case", action="append")
parser.add_argument("binaries", nargs="*", default=["build/bench/exchange_bench"])
args = parser.parse_args()
cases = args.case or CASES
print("%-24s" % "case" + "".join("%18s" % ("binary %d" % (i + 1)) for i in range(len(args.binaries))) +
      ("      ratio" if len(args.binaries) == 2 else ""))
for case in cases:
    figures = [measure(binary, case) for binary in args.binaries]
    row = "%-24s" % case + "".join("%18s" % format(round(f), ",") for f in figures)
    if len(figures) == 2:
        row += "   %7.3fx" % (figures[1] / figures[0])
    print(row, flush=True)
for i, binary in enumerate(args.binaries):
    print("binary %d: %s" % (i + 1, binary))
