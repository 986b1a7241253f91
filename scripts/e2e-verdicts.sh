#!/usr/bin/env bash
# Runs every end-to-end scenario of tests/e2e with this checkout's simulator
# (build/win64) against the plug-in DLL given, and prints one verdict a
# scenario, "PASS name" or "FAIL name", sorted. Two DLLs give the same
# verdicts when a change kept what the viewer and the external application see:
#   scripts/e2e-verdicts.sh OLD/fenwa.dll > old.txt
#   scripts/e2e-verdicts.sh build/win64/fenwa.dll > new.txt
#   diff old.txt new.txt
# usage: scripts/e2e-verdicts.sh DLL
# The DLL must be named fenwa.dll: the plug-in finds its data and main.cfg
# by its own file name.
set -euo pipefail
cd "$(dirname "$0")/.."
dll=$(realpath "$1")
if [ "$(basename "$dll")" != fenwa.dll ]; then
  echo "e2e-verdicts: $1 is not named fenwa.dll; copy it into a folder of its own first" >&2
  exit 2
fi
repo=$PWD
win64=$repo/build/win64
samples=$(realpath -m "$repo/../shared/ifc-samples")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

models=$work/models
mkdir -p "$models"
ifc_gen=$repo/build/native/tools/ifc/ifc-gen
"$ifc_gen" "$models/small.ifc" --objects 24 --seed 1 >/dev/null
"$ifc_gen" "$models/large.ifc" --objects 5000 --seed 2 >/dev/null

run() {   # NAME SCENARIO-FILE [env settings...]
  local name=$1 file=$2
  shift 2
  env "$@" tests/e2e/run-under-wine.sh "$repo" "$win64" viewer-sim.exe --plugin "$dll" \
    --samples "$samples" --models "$models" --temp "$work/tmp-$name" "$file" >"$work/$name.log" 2>&1 || true
  # A failure names its scenario and then " at FILE:LINE: the line".
  sed -n -E "s/^(PASS|FAIL) (.*)/\1 $name: \2/p" "$work/$name.log" | sed -E '/^FAIL/ s/ at [^ ]+:[0-9]+: .*$//'
  grep -q ' passed, ' "$work/$name.log" || echo "FAIL $name: the simulator ended before its summary"
}

for file in tests/e2e/*.scn; do
  run "$(basename "$file" .scn)" "$file"
done
run locale-german tests/e2e/locale/german.scn LC_ALL=de_DE.UTF-8
if [ -f "$samples/xbim/4walls1floorSite.ifc" ]; then
  run samples tests/e2e/samples/samples.scn
fi
