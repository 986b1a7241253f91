#!/usr/bin/env python3
"""The web bridge's figures on this machine (a benchmark, not a test):

- GET /v1/state: requests a second, and the bridge's memory before and after
  (on a folder holding a selection and properties as the plug-in writes them);
- idle: the bridge's CPU over 10 s while GUID.fenwa holds 1,000,000 GUIDs and
  nothing changes (from 3 s after the start: a file just written is compared
  again once a second for 2 s);
- a post of 1,000,000 GUIDs: its time, and the slowest small request (a poke)
  sent one after the other meanwhile; resident memory before and after;
- 12 unauthenticated posts of 32 MiB from a foreign origin at once: the
  bridge's peak memory above what it was before.

usage: bridge_bench.py --peer FENWA_PEER [--requests 10000] [--clients 2]
Each client of the first figure is a process with one keep-alive connection;
the figure is all requests over the wall time from the first to the last answer.
"""
import argparse
import http.client
import json
import multiprocessing
import os
import pathlib
import sys
import tempfile
import threading
import time

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
from raw_http import Bridge, EventReader, receive  # noqa: E402

parser = argparse.ArgumentParser()
parser.add_argument("--peer", required=True)
parser.add_argument("--requests", type=int, default=10000)
parser.add_argument("--clients", type=int, default=2)
args = parser.parse_args()
JSON = {"Content-Type": "application/json"}


def cpu_seconds(pid):
    fields = pathlib.Path("/proc/%d/stat" % pid).read_text().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def client(port, token, count, results):
    connection = http.client.HTTPConnection("127.0.0.1", port)
    headers = {"Authorization": "Bearer " + token}
    ok = 0
    for _ in range(count):
        connection.request("GET", "/v1/state", headers=headers)
        response = connection.getresponse()
        response.read()
        ok += response.status == 200
    results.put(ok)


def state_requests(folder):
    (folder / "GUID.fenwa").write_bytes("1jvoaUggFGXPRNKswdHT$_\n2eRKD5D$YYEg5VDsqhxqZP".encode("utf-16-le"))
    (folder / "Properties.fenwa").write_bytes("\n".join("Property %d = value %d" % (i, i) for i in range(7))
                                              .encode("utf-16-le"))
    (folder / "File.fenwa").write_bytes("C:\\Models\\House.ifc".encode("utf-16-le"))
    bridge = Bridge(args.peer, folder)
    before = bridge.status("VmRSS")
    results = multiprocessing.Queue()
    clients = [multiprocessing.Process(target=client, args=(bridge.port, bridge.token, args.requests // args.clients,
                                                            results)) for _ in range(args.clients)]
    started = time.monotonic()
    for process in clients:
        process.start()
    answered = sum(results.get() for _ in clients)
    elapsed = time.monotonic() - started
    for process in clients:
        process.join()
    after = bridge.status("VmRSS")
    bridge.stop()
    print("GET /v1/state: %d answered 200 of %d in %.2f s: %.0f requests/s with %d clients; "
          "resident memory %d KiB before, %d KiB after" % (answered, args.requests, elapsed, answered / elapsed,
                                                            args.clients, before, after), flush=True)


def million(folder):
    guids = ["%022d" % i for i in range(1000000)]
    (folder / "GUID.fenwa").write_bytes("\n".join(guids).encode("utf-16-le"))
    bridge = Bridge(args.peer, folder)
    reader = EventReader(bridge)
    reader.until(lambda e: e["event"] == "properties")
    time.sleep(3)   # a file just written is compared again for 2 s (coarse file times)
    used = cpu_seconds(bridge.process.pid)
    time.sleep(10)
    idle = cpu_seconds(bridge.process.pid) - used
    print("idle with 1,000,000 GUIDs in GUID.fenwa: %.2f s of CPU in 10 s (%.1f %% of a core)" % (idle, 10 * idle),
          flush=True)
    before = bridge.status("VmRSS")
    body = json.dumps({"guids": ["%022d" % (i + 1) for i in range(1000000)]}).encode()
    slowest, count, done = 0.0, 0, threading.Event()

    def small():
        nonlocal slowest, count
        while not done.is_set():
            started = time.monotonic()
            bridge.request("POST", "/v1/poke", JSON, b"{}")
            slowest, count = max(slowest, time.monotonic() - started), count + 1

    helper = threading.Thread(target=small)
    with bridge.connect() as sock:
        started = time.monotonic()
        helper.start()
        sock.sendall(bridge.raw("POST", "/v1/selection", JSON, body))
        status = receive(sock)[0]
        took = time.monotonic() - started
    done.set()
    helper.join()
    reader.until(lambda e: e["event"] == "selection" and e["guids"][:1] == ["%022d" % 1])
    reader.close()
    time.sleep(3)   # GUID.fenwa, just written, is compared again for 2 s
    after = bridge.status("VmRSS")
    bridge.stop()
    print("POST of 1,000,000 GUIDs (%d MB): %d in %.2f s; %d small requests meanwhile, the slowest %.3f s; "
          "resident memory %d KiB before, %d KiB after it was told" % (len(body) >> 20, status, took, count, slowest,
                                                                       before, after), flush=True)


def foreign_posts(folder):
    bridge = Bridge(args.peer, folder)
    before = bridge.status("VmHWM")
    head = {"Origin": "https://evil.example", "Content-Type": "text/plain", "Content-Length": str(32 << 20)}

    def post():
        with bridge.connect(timeout=120) as sock:
            try:
                sock.sendall(bridge.raw("POST", "/v1/selection", head, bearer=False) + b"x" * (32 << 20))
            except OSError:
                pass
            receive(sock)

    posters = [threading.Thread(target=post) for _ in range(12)]
    for poster in posters:
        poster.start()
    for poster in posters:
        poster.join()
    print("12 foreign posts of 32 MiB at once: peak memory %d KiB before, %d KiB after (+%d KiB)"
          % (before, bridge.status("VmHWM"), bridge.status("VmHWM") - before), flush=True)
    bridge.stop()


for figure in (state_requests, million, foreign_posts):
    with tempfile.TemporaryDirectory() as folder:
        figure(pathlib.Path(folder))
