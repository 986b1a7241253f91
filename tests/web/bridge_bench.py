#!/usr/bin/env python3
"""How many GET /v1/state a second `fenwa-peer serve` answers on this
machine, and its memory before and after, on a folder holding a selection
and properties as the plug-in writes them.

usage: bridge_bench.py --peer FENWA_PEER [--requests 10000] [--clients 2]
Each client is a process with one keep-alive connection; the figure is all
requests over the wall time from the first to the last answer.
"""
import argparse
import http.client
import json
import multiprocessing
import pathlib
import subprocess
import tempfile
import time

parser = argparse.ArgumentParser()
parser.add_argument("--peer", required=True)
parser.add_argument("--requests", type=int, default=10000)
parser.add_argument("--clients", type=int, default=2)
args = parser.parse_args()


def resident_kib(pid):
    for line in pathlib.Path("/proc/%d/status" % pid).read_text().splitlines():
        if line.startswith("VmRSS:"):
            return int(line.split()[1])
    return 0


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


with tempfile.TemporaryDirectory() as folder:
    folder = pathlib.Path(folder)
    (folder / "GUID.fenwa").write_bytes("1jvoaUggFGXPRNKswdHT$_\n2eRKD5D$YYEg5VDsqhxqZP".encode("utf-16-le"))
    (folder / "Properties.fenwa").write_bytes("\n".join("Property %d = value %d" % (i, i) for i in range(7))
                                              .encode("utf-16-le"))
    (folder / "File.fenwa").write_bytes("C:\\Models\\House.ifc".encode("utf-16-le"))
    server = subprocess.Popen([args.peer, "--dir", str(folder), "serve"], stdout=subprocess.PIPE,
                              stderr=subprocess.DEVNULL, text=True)
    first = json.loads(server.stdout.readline())
    port = int(first["url"].rsplit(":", 1)[1].strip("/"))
    before = resident_kib(server.pid)
    results = multiprocessing.Queue()
    clients = [multiprocessing.Process(target=client, args=(port, first["token"], args.requests // args.clients,
                                                            results)) for _ in range(args.clients)]
    started = time.monotonic()
    for process in clients:
        process.start()
    answered = sum(results.get() for _ in clients)
    elapsed = time.monotonic() - started
    for process in clients:
        process.join()
    after = resident_kib(server.pid)
    server.terminate()
    server.wait()
    print("GET /v1/state: %d answered 200 of %d in %.2f s: %.0f requests/s with %d clients; "
          "resident memory %d KiB before, %d KiB after" % (answered, args.requests, elapsed, answered / elapsed,
                                                            args.clients, before, after))
