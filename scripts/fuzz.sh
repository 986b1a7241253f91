#!/usr/bin/env bash
# Builds the libFuzzer targets of tests/fuzz with clang (ASan + UBSan) in
# build/fuzz and runs each for a bounded time, starting from the seed corpus
# in tests/fuzz/corpus/<target> (read only: new inputs go to
# build/fuzz/corpus/<target>). Prints executions, seconds and findings per target;
# a finding is saved as build/fuzz/artifacts/<target>-crash-... and makes the
# script exit with status 1.
#
# Environment (all optional):
#   FUZZ_RUNS      executions per target (make fuzz RUNS=10000000); when set,
#                  the run ends at that count, or after FUZZ_SECONDS if that
#                  is set too
#   FUZZ_SECONDS   seconds per target (default 60 when FUZZ_RUNS is not set)
#   FUZZ_TARGETS   targets to run (default: all)
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${FUZZ_SECONDS:-60}
runs_limit=${FUZZ_RUNS:-}
targets=${FUZZ_TARGETS:-"exchange_read property_escape main_cfg peer_decode step_read web_judge"}
build=build/fuzz
cxx=${FUZZ_CXX:-$(command -v clang++ || command -v clang++-14 || true)}
[ -n "$cxx" ] || { echo "fuzz: clang++ is missing; run 'make deps'" >&2; exit 2; }

cmake -S tests/fuzz -B "$build" -G Ninja -DCMAKE_CXX_COMPILER="$cxx" >/dev/null
cmake --build "$build"

# Inputs longer than InFile's first read (16 KiB) reach its second read.
# The peer decodes a whole file held in memory, with no block to cross:
# longer inputs would only slow it down.
declare -A max_len=([exchange_read]=40000 [property_escape]=4096 [main_cfg]=40000 [peer_decode]=4096 [step_read]=8192 [web_judge]=4096)

status=0
summary=()
for target in $targets; do
  work=$build/corpus/$target
  log=$build/$target.log
  mkdir -p "$work" "$build/artifacts"
  if [ -n "$runs_limit" ]; then
    length=(-runs="$runs_limit")
    [ -z "${FUZZ_SECONDS:-}" ] || length+=(-max_total_time="$seconds")
    echo "fuzz: $target for $runs_limit runs${FUZZ_SECONDS:+ or ${seconds}s}" >&2
  else
    length=(-max_total_time="$seconds")
    echo "fuzz: $target for ${seconds}s" >&2
  fi
  started=$SECONDS
  set +e
  "$build/${target}_fuzz" "${length[@]}" -max_len="${max_len[$target]:-4096}" \
    -print_final_stats=1 -artifact_prefix="$build/artifacts/$target-" \
    "$work" "tests/fuzz/corpus/$target" >"$log" 2>&1
  rc=$?
  set -e
  took=$((SECONDS - started))
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  corpus=$(find "$work" -type f | wc -l)
  if [ $rc -eq 0 ]; then
    findings=0
  else
    findings=1
    status=1
    echo "fuzz: $target found a failure (exit $rc); see $log" >&2
    grep -E "ERROR|check failed|runtime error|Test unit written" "$log" | head -5 >&2 || true
  fi
  summary+=("$(printf '%-16s %10s runs %6ss %6s corpus files %3s findings' "$target" "${runs:-?}" "$took" "$corpus" "$findings")")
done

printf '%s\n' "${summary[@]}"
exit $status
