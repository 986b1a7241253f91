#!/usr/bin/env bash
# What make prints while it works: scripts/quietly.sh (the quiet builds and
# installs) and scripts/ctest-progress.py (make test), each run on a stand-in
# command with its interval cut to 1 s.
set -uo pipefail
cd "$(dirname "$0")/../../.."
checks_title="progress test"
source scripts/checks.sh
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
has_line() { grep -Eqx -- "$1" <<<"$2"; }   # PATTERN TEXT: a whole line matches

# --- quietly.sh ---------------------------------------------------------------
out=$(QUIETLY_INTERVAL=1 scripts/quietly.sh "$work/ok.log" "Working" \
        bash -c 'echo "[1/2] one"; sleep 2.5; echo "[2/2] two"')
status=$?
check "quietly: success exits 0" test $status -eq 0
check "quietly: the command's output goes to the log only" \
  test "$(cat "$work/ok.log")" = $'[1/2] one\n[2/2] two'
check "quietly: a start line" has_line "Working \.\.\. \(log: $work/ok\.log\)" "$out"
check "quietly: a progress line with the build's step" has_line '  \.\.\. Working: [0-9]+ s, step \[1/2\]' "$out"
check "quietly: a done line at the end" has_line 'Working: done in [0-9]+ s' "$(tail -n 1 <<<"$out")"
check "quietly: none of the command's output" test -z "$(grep -F -e '] one' -e '] two' <<<"$out")"

out=$(scripts/quietly.sh "$work/bad.log" "Failing" bash -c 'echo "error: no such file"; exit 3' 2>&1)
status=$?
check "quietly: a failure keeps the command's exit status" test $status -eq 3
check "quietly: a failure prints the log" has_line 'error: no such file' "$out"
check "quietly: and says where it is kept" has_line "Failing failed \(exit 3\).* $work/bad\.log" "$out"

# --- ctest-progress.py --------------------------------------------------------
# A ctest that runs one test for 3.5 s, then prints its summary and fails.
mkdir -p "$work/bin"
cat >"$work/bin/ctest" <<'EOF'
#!/usr/bin/env bash
echo "Test project /somewhere"
echo "    Start 1: slow_one"
echo "    Start 2: quick_one"
echo "1/2 Test #2: quick_one ........   Passed    0.01 sec"
sleep 3.5
echo "2/2 Test #1: slow_one .........***Failed    3.50 sec"
echo
echo "50% tests passed, 1 tests failed out of 2"
echo
echo "Total Test time (real) =   3.51 sec"
exit 8
EOF
chmod +x "$work/bin/ctest"
out=$(PATH="$work/bin:$PATH" CTEST_PROGRESS_INTERVAL=1 scripts/ctest-progress.py --anything)
status=$?
check "ctest-progress: ctest's exit status" test $status -eq 8
ticks=$(grep -c '^      \.\.\. still running: slow_one ([0-9]* s)$' <<<"$out")
check "ctest-progress: names the running test while it runs ($ticks lines)" test "$ticks" -ge 2
check "ctest-progress: not the test that ended" test -z "$(grep 'still running.*quick_one' <<<"$out")"
check "ctest-progress: ctest's summary is the last line" \
  test "$(tail -n 1 <<<"$out")" = "Total Test time (real) =   3.51 sec"

finish
