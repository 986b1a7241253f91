#!/usr/bin/env bash
# Runs the exchange benchmarks (build/bench/exchange_bench, built by
# `make bench`) and prints each case beside its physical-limit baseline: the
# same bytes written or read with one fwrite / fread. Where the viewer's calls
# of a case are timed alone ("<case>/viewer"), they are taken off: the
# plug-in's own time is what a target is about. Then checks the targets:
#   - every large case (N >= BENCH_LARGE_N) within 1.5x its baseline, but
#     apply_near_read (the plug-in's work on a list against a warm fread of
#     the same file) within 5x, and publish_selection (a selection report
#     against one fwrite of the same bytes) within 3x;
#   - an idle poll of a typical selection (10 GUIDs) under 20 us;
#   - every case at N = 100k within 12x of the same case at 10k, and at 1M
#     within 12x of the same case at 100k (linear growth).
# Then, under Wine, the same two targets for apply and publish at 100,000 and
# 1,000,000 objects (build/win64/apply-bench.exe), and their growth.
# Exit status 1 when a target is missed.
#
# Environment (all optional):
#   BENCH_BIN          the benchmark program      (default build/bench/exchange_bench)
#   BENCH_DIR          where the exchange folder is made (default /dev/shm when
#                      writable, else /tmp): tmpfs measures the code, not the disk
#   BENCH_REPETITIONS  runs of each case; the fastest counts (default 5)
#   BENCH_MIN_TIME     seconds per run            (default 0.2)
#   BENCH_LARGE_N      smallest N held to 1.5x    (default 10000)
#   BENCH_CLOCK        real (default): wall time, what the viewer's UI thread
#                      waits; or cpu: the process's user and system time, which
#                      other work on a shared machine moves less (but a virtual
#                      machine may leave page faults out of it)
#   BENCH_JSON         also keep the raw results in this file
#   BENCH_FILTER       run only the benchmarks matching this regular expression
set -euo pipefail
cd "$(dirname "$0")/.."

bin=${BENCH_BIN:-build/bench/exchange_bench}
[ -x "$bin" ] || { echo "bench: $bin is missing; run 'make bench'" >&2; exit 2; }
if [ -z "${BENCH_DIR:-}" ]; then
  if [ -d /dev/shm ] && [ -w /dev/shm ]; then BENCH_DIR=/dev/shm; else BENCH_DIR=/tmp; fi
fi

json=$(mktemp)
trap 'rm -f "$json"' EXIT
echo "bench: exchange folder under $BENCH_DIR, ${BENCH_REPETITIONS:-5} runs of each case" >&2
[ -n "${BENCH_FILTER:-}" ] && set -- --benchmark_filter="$BENCH_FILTER"
TMPDIR=$BENCH_DIR "$bin" \
  --benchmark_repetitions="${BENCH_REPETITIONS:-5}" \
  --benchmark_min_time="${BENCH_MIN_TIME:-0.2}" \
  --benchmark_format=json --benchmark_out="$json" --benchmark_out_format=json "$@" >/dev/null
[ -n "${BENCH_JSON:-}" ] && cp "$json" "$BENCH_JSON"

status=0
python3 - "$json" "${BENCH_LARGE_N:-10000}" "${BENCH_CLOCK:-real}" <<'PY' || status=$?
import json, sys

results = json.load(open(sys.argv[1]))
large_n = int(sys.argv[2])
clock = {"cpu": "cpu_time", "real": "real_time"}[sys.argv[3]]
errors = [b for b in results["benchmarks"] if b.get("error_occurred")]
for b in errors:
    print(f"ERROR {b['name']}: {b.get('error_message')}")

# name: <case>/<plugin|baseline>/<N>/real_time; the fastest repetition counts,
# the one least disturbed by whatever else the machine runs.
best = {}
order = []
for b in results["benchmarks"]:
    if b.get("run_type") != "iteration" or b.get("error_occurred"):
        continue
    case, kind, n = b["name"].split("/")[:3]
    key = (case, int(n))
    if key not in best:
        best[key] = {}
        order.append(key)
    us = b[clock] * {"ns": 1e-3, "us": 1.0, "ms": 1e3, "s": 1e6}[b["time_unit"]]
    best[key][kind] = min(us, best[key].get(kind, float("inf")))

def fmt(us):
    return f"{us / 1000:.2f} ms" if us >= 1000 else f"{us:.1f} us"

print(f"{'case':<18} {'N':>7} {'time':>11} {'baseline':>11} {'ratio':>7}   ({sys.argv[3]} time, fastest run)")
# Where the viewer's part of a case was timed alone ("<case>/viewer"), it is
# taken off: the plug-in's own time is what its target is about.
def own(t):
    plugin, viewer = t.get("plugin"), t.get("viewer")
    return plugin - viewer if plugin and viewer else plugin

for case, n in order:
    t = best[(case, n)]
    plugin, base = own(t), t.get("baseline")
    ratio = f"{plugin / base:.2f}x" if plugin and base else "-"
    note = f"   (all {fmt(t['plugin'])}, of it the viewer's calls {fmt(t['viewer'])})" if "viewer" in t else ""
    print(f"{case:<18} {n:>7} {fmt(plugin) if plugin else '-':>11} {fmt(base) if base else '-':>11} {ratio:>7}{note}")

failures = len(errors)
print()
def check(ok, text):
    global failures
    print(("ok   " if ok else "FAIL ") + text)
    failures += 0 if ok else 1

for case, n in order:
    t = best[(case, n)]
    if n >= large_n and "plugin" in t and "baseline" in t:
        ratio = own(t) / t["baseline"]
        target = {"apply_near_read": 5.0, "publish_selection": 3.0}.get(case, 1.5)
        check(ratio <= target, f"{case} N={n}: {ratio:.2f}x its baseline (target {target:g}x)")
idle = sorted((n, t["plugin"]) for (case, n), t in best.items() if case == "idle_poll" and "plugin" in t)
if idle:
    n, us = idle[0]
    check(us < 20.0, f"idle_poll N={n}: {us:.1f} us (target under 20 us)")
for case in dict.fromkeys(c for c, _ in order):
    for low, high, names in ((10000, 100000, ("10k", "100k")), (100000, 1000000, ("100k", "1M"))):
        small, big = own(best.get((case, low), {})), own(best.get((case, high), {}))
        if small and big:
            check(big <= 12 * small, f"{case}: {names[1]} takes {big / small:.1f}x the time of {names[0]} (target 12x)")
print()
print("all targets met" if failures == 0 else f"{failures} target(s) missed")
sys.exit(1 if failures else 0)
PY

# What the plug-in keeps after a huge list, natively.
if [ -z "${BENCH_FILTER:-}" ] && [ -x build/bench/memory_held ]; then
  echo
  build/bench/memory_held || status=1
fi

# Under Wine: from the external application's write to the viewer's selection.
sim=build/win64/viewer-sim.exe
if [ -z "${BENCH_FILTER:-}" ] && [ -f "$sim" ] && [ -x /usr/lib/wine/wine64 ]; then
  echo
  echo "latency under Wine (median of 20 writes):"
  scripts/wine-prefix.sh
  WINEPREFIX="$PWD/build/wine" WINEDEBUG=-all /usr/lib/wine/wine64 "$sim" --plugin "$PWD/build/win64/fenwa.dll" \
    --quiet tests/e2e/measure/latency.scn | grep '^measure' || status=1
fi

# Under Wine: the plug-in's own time to apply and to publish 100k and 1M
# GUIDs, beside a warm read and one write of the same bytes (the viewer's part
# is the stand-in's array look-ups, timed alone and taken off).
apply_bench=build/win64/apply-bench.exe
if [ -z "${BENCH_FILTER:-}" ] && [ -f "$apply_bench" ] && [ -x /usr/lib/wine/wine64 ]; then
  echo
  wine_out=$(mktemp)
  trap 'rm -f "$json" "$wine_out"' EXIT
  for n in 100000 1000000; do
    WINEPREFIX="$PWD/build/wine" WINEDEBUG=-all /usr/lib/wine/wine64 "$apply_bench" $n | tr -d '\r' | tee -a "$wine_out" |
      grep -v '^figures:' || status=1
  done
  python3 - "$wine_out" <<'PY' || status=1
import sys

runs = {}
for line in open(sys.argv[1]):
    if line.startswith("figures:"):
        fields = dict(item.split("=") for item in line.split()[1:])
        runs[int(fields["n"])] = {k: float(v) for k, v in fields.items() if k != "n"}
failures = 0
def check(ok, text):
    global failures
    print(("ok   " if ok else "FAIL ") + text)
    failures += 0 if ok else 1

print()
for n, f in sorted(runs.items()):
    check(f["apply_ms"] <= 5 * f["read_ms"], f"Wine apply N={n}: {f['apply_ms'] / f['read_ms']:.2f}x the warm read (target 5x)")
    check(f["publish_ms"] <= 3 * f["write_ms"], f"Wine publish N={n}: {f['publish_ms'] / f['write_ms']:.2f}x one write (target 3x)")
if 100000 in runs and 1000000 in runs:
    for what in ("apply", "publish"):
        growth = runs[1000000][what + "_ms"] / runs[100000][what + "_ms"]
        check(growth <= 12, f"Wine {what}: 1M takes {growth:.1f}x the time of 100k (target 12x)")
sys.exit(1 if failures or len(runs) < 2 else 0)
PY
fi
exit $status
