#!/usr/bin/env bash
# Builds one probe of the layers' rules (tests/layers/CMakeLists.txt).
# usage: probe.sh BUILD_DIR TARGET builds
#        probe.sh BUILD_DIR TARGET refused PATTERN
# "builds" passes when the build succeeds; "refused" when it fails and its
# output holds PATTERN (an extended regular expression), so that a probe that
# fails for another reason does not pass. The matching lines are printed.
set -uo pipefail
build=$1 target=$2 expect=$3 pattern=${4:-}
output=$(cmake --build "$build" --target "$target" 2>&1)
status=$?
if [ "$expect" = builds ]; then
  [ $status -eq 0 ] && { echo "probe: $target builds"; exit 0; }
  printf '%s\n' "$output"
  echo "probe: FAILED: $target should build (the probe itself is broken?)"
  exit 1
fi
if [ $status -eq 0 ]; then
  echo "probe: FAILED: $target built; the layers' rules should refuse it"
  exit 1
fi
if ! printf '%s\n' "$output" | grep -E -- "$pattern"; then
  printf '%s\n' "$output"
  echo "probe: FAILED: $target failed, but without /$pattern/"
  exit 1
fi
echo "probe: $target refused"
