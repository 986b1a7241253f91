#!/usr/bin/env bash
# usage: scripts/time-make-test.sh [TARGET] [LOG]   (default: test, build/time-make-TARGET.log)
# Times `make TARGET` as a newcomer runs it: in a fresh clone of this
# checkout's HEAD (in a temporary folder, with ../shared beside it as here).
# Every line it prints is prefixed with [wall s, CPU s, load], where CPU s is
# the CPU time of everything it started so far (the compilers, the tests, and
# Wine's servers, which leave their parent: a cpuacct control group holds them
# all) and load the one-minute load average; the phases' figures are the
# differences between the lines that start and end them. Needs root and the
# cgroup v1 cpuacct hierarchy at /sys/fs/cgroup/cpuacct. Exit status: make's.
set -uo pipefail
cd "$(dirname "$0")/.."
target=${1:-test}
log=$(realpath -m "${2:-build/time-make-$target.log}")
group=/sys/fs/cgroup/cpuacct/fenwa-time-$$
[ -d /sys/fs/cgroup/cpuacct ] || { echo "time-make-test: no cpuacct control groups here" >&2; exit 2; }

work=$(mktemp -d)
git clone -q . "$work/fenwa" && git -C "$work/fenwa" checkout -q "$(git rev-parse HEAD)" || exit 2
[ -d ../shared ] && ln -s "$(realpath ../shared)" "$work/shared"
mkdir -p "$(dirname "$log")" "$group"
echo "time-make-test: make $target in $work/fenwa ($(git rev-parse --short HEAD)); log: $log"

seconds() { printf '%.1f' "$(bc -l <<<"$1")"; }
start=$(date +%s.%N)
stamp() {
  printf '[%6s %7s %5s] %s\n' "$(seconds "$(date +%s.%N) - $start")" \
    "$(seconds "$(cat "$group/cpuacct.usage") / 1000000000")" "$(cut -d' ' -f1 /proc/loadavg)" "$1"
}
(cd "$work/fenwa" && echo $BASHPID >"$group/cgroup.procs" && exec make "$target") 2>&1 |
  while IFS= read -r line; do stamp "$line"; done | tee "$log"
status=${PIPESTATUS[0]}
stamp "make $target: exit $status" | tee -a "$log"

# Wine's servers linger a few seconds after their last program; then the group can go.
for _ in $(seq 60); do [ -n "$(cat "$group/cgroup.procs")" ] || break; sleep 1; done
rmdir "$group" 2>/dev/null || echo "time-make-test: $group still holds processes" >&2
echo "time-make-test: the clone is left in $work/fenwa"
exit "$status"
