# The check helpers of the release tests (scripts/package-test.sh,
# tests/e2e/installer/msi-test.sh), sourced: set checks_title first.
# check WHAT COMMAND...: runs COMMAND, prints "ok   WHAT" or "FAIL WHAT" and
# returns its success; finish exits 1 when any check failed.
failures=0
pass() { echo "ok   $*"; }
fail() { echo "FAIL $*"; failures=$((failures + 1)); }
check() { local what=$1; shift; if "$@"; then pass "$what"; else fail "$what"; return 1; fi; }
finish() {
  [ "$failures" -eq 0 ] && { echo "$checks_title: all checks passed"; exit 0; }
  echo "$checks_title: $failures check(s) failed"; exit 1
}
