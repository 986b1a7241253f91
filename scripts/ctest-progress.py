#!/usr/bin/env python3
"""usage: scripts/ctest-progress.py [CTEST ARGS...]

Runs ctest and passes its output through as it comes. CTest prints a line
when a test starts and one when it ends, nothing in between, and the
end-to-end tests under Wine run for minutes: while tests run and nothing has
been printed for 10 s, this prints which are still running and for how long.
Nothing is printed after ctest's own last line (its summary); the exit status
is ctest's. CTEST_PROGRESS_INTERVAL sets the 10 s (for its test).
"""
import os
import re
import select
import subprocess
import sys
import time

INTERVAL = float(os.environ.get("CTEST_PROGRESS_INTERVAL", "10"))
STARTED = re.compile(r"^\s*Start\s+\d+:\s+(\S+)")
ENDED = re.compile(r"^\s*\d+/\d+\s+Test\s+#\d+:\s+(\S+)")


def main():
    ctest = subprocess.Popen(["ctest", *sys.argv[1:]], stdout=subprocess.PIPE,
                             stderr=subprocess.STDOUT)
    running = {}  # test name -> when it started
    last_output = time.monotonic()
    pending = b""
    pipe = ctest.stdout.fileno()
    while True:
        readable, _, _ = select.select([pipe], [], [], 1.0)
        now = time.monotonic()
        if readable:
            chunk = os.read(pipe, 65536)
            if not chunk:
                break
            pending += chunk
            *lines, pending = pending.split(b"\n")
            for raw in lines:
                line = raw.decode("utf-8", errors="replace")
                print(line, flush=True)
                last_output = now
                if started := STARTED.match(line):
                    running[started.group(1)] = now
                elif ended := ENDED.match(line):
                    running.pop(ended.group(1), None)
        if running and now - last_output >= INTERVAL:
            tests = ", ".join(f"{name} ({now - since:.0f} s)" for name, since in running.items())
            print(f"      ... still running: {tests}", flush=True)
            last_output = now
    if pending:
        print(pending.decode("utf-8", errors="replace"), flush=True)
    sys.exit(ctest.wait())


if __name__ == "__main__":
    main()
