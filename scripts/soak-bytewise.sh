#!/usr/bin/env bash
# A soak with an external application that writes byte by byte and now and
# then holds an exchange file open without sharing: RUNS runs of soak-writer
# --bytewise --hold (each its own seed) against fenwa.dll in the viewer
# simulator under Wine, the viewer reporting every selection as it happens.
# Prints, per run, the loads the viewer refused (paths caught half-written),
# the writer's holds, and whether the viewer ends on the writer's last model
# and list, which the plug-in's timer must find (no message 1025 follows the
# last writes; the loop runs until it does, or for WAIT seconds). The writer
# itself may take up to 30 minutes a run: a busy machine only slows it down.
# A measurement, not a test.
#
# usage: scripts/soak-bytewise.sh [DLL] [RUNS] [WRITES] [WAIT]
set -euo pipefail
cd "$(dirname "$0")/.."
dll=$(realpath "${1:-build/win64/fenwa.dll}")
runs=${2:-8}
writes=${3:-400}
wait_seconds=${4:-20}
wine=/usr/lib/wine/wine64

scripts/wine-prefix.sh
export WINEPREFIX="$PWD/build/wine" WINEDEBUG=-all
work=$(mktemp -d)
keep=build/soak-bytewise.trace
trap 'rm -rf "$work"' EXIT

{
  sed -n '/^copy/,/^config/p' tests/e2e/soak.scn
  for seed in $(seq 1 "$runs"); do
    cat <<SCN

scenario bytewise run $seed
  plugin load \$DLL
  user open C:\\Models\\House.ifc
  user click Exchange
  set RUN_TIMEOUT 1800
  start \$BIN\\soak-writer.exe --bytewise --hold --last-by-timer --count $writes --seed $seed --phase 100 --guid \$G1 --guid \$G2 --guid \$G3 --guid \$G4 --guid \$G5 --model C:\\Models\\House.ifc --model C:\\Models\\Site\\Other.ifc \$EXCHANGE
  wait
  set-from-output LAST_MODEL "last File.fenwa: "
  set-from-output LAST_LIST "last GUID.fenwa: "
  set RUN_TIMEOUT $wait_seconds
  pump until expect model \$LAST_MODEL
  pump until expect selection \$LAST_LIST
  expect model \$LAST_MODEL
SCN
  done
} > "$work/bytewise.scn"

"$wine" build/win64/viewer-sim.exe --plugin "$dll" "$work/bytewise.scn" > "$work/trace.txt" 2>&1 || true
cp "$work/trace.txt" "$keep"   # kept for a look at a run that ended elsewhere
awk '
  /^== bytewise run/ { run = $4; refused = 0; holds = "no holds" }
  /call load_ifc\(.*\) = false/ { refused++ }
  /\| soak-writer: [0-9]+ holds: / { holds = $0; sub(/.*soak-writer: /, "", holds) }
  /^PASS bytewise run/ { printf "run %s: %d loads refused; %s; ended on the last model and list\n", $4, refused, holds; right++ }
  /^FAIL bytewise run/ { printf "run %s: %d loads refused; %s; ended on ANOTHER model or list\n", $4, refused, holds }
  /^CRASH/ { print }
  END { printf "%d of %d runs ended on the last model and list\n", right, '"$runs"' }
' "$work/trace.txt"
