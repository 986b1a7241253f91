#!/usr/bin/env bash
# Runs one Windows program of the win64 build tree under Wine for CTest.
# usage: run-under-wine.sh REPO WIN64_DIR PROGRAM.exe [ARGS...]
# Fails with a clear message when Wine or the win64 build is missing: the
# end-to-end tests are never skipped silently.
set -euo pipefail
repo=$1 win64=$2 program=$3
shift 3
wine=/usr/lib/wine/wine64

if [ ! -x "$wine" ]; then
  echo "e2e: FAILED: Wine is missing ($wine); run scripts/install-deps.sh"
  exit 1
fi
for file in fenwa.dll "$program"; do
  if [ ! -f "$win64/$file" ]; then
    echo "e2e: FAILED: $win64/$file is missing; build the Windows tree first:"
    echo "     cmake --preset win64 && cmake --build --preset win64"
    exit 1
  fi
done

# The prefix CTest gives (each test has its own, a copy of build/wine), else
# build/wine, made once, under a lock, when it is missing.
if [ -z "${WINEPREFIX:-}" ]; then
  mkdir -p "$repo/build"
  flock "$repo/build/.wine-prefix.lock" "$repo/scripts/wine-prefix.sh"
  export WINEPREFIX="$repo/build/wine"
fi
export WINEDEBUG=-all
exec "$wine" "$win64/$program" "$@"
