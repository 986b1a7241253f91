#!/usr/bin/env bash
# usage: scripts/quietly.sh LOG WHAT COMMAND [ARGS...]
# Runs COMMAND with all its output going to LOG and prints only progress:
# "WHAT ..." at the start, every 30 s a line with the time so far (and the
# build's [n/N] step when the log has one), and "WHAT: done in N s". When the
# command fails, prints the whole log, then the failure; the exit status is the
# command's. QUIETLY_INTERVAL sets the 30 s (for its test).
set -uo pipefail
log=$1 what=$2
shift 2
mkdir -p "$(dirname "$log")"

echo "$what ... (log: $log)"
start=$SECONDS
"$@" >"$log" 2>&1 &
pid=$!
interval=${QUIETLY_INTERVAL:-30}
next=$((start + interval))
while kill -0 "$pid" 2>/dev/null; do
  sleep 1
  if [ "$SECONDS" -ge "$next" ] && kill -0 "$pid" 2>/dev/null; then
    step=$(grep -o '^\[[0-9]*/[0-9]*\]' "$log" 2>/dev/null | tail -n 1)
    echo "  ... $what: $((SECONDS - start)) s${step:+, step $step}"
    next=$((SECONDS + interval))
  fi
done
wait "$pid"
status=$?
if [ "$status" -ne 0 ]; then
  cat "$log"
  echo "$what failed (exit $status); the output above is kept in $log" >&2
  exit "$status"
fi
echo "$what: done in $((SECONDS - start)) s"
