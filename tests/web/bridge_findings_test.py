#!/usr/bin/env python3
"""`fenwa-peer serve` against what an attacker or a careless client does to
it: methods it does not take, requests judged before their bodies are read,
connections that drip their headers, event streams that never read, a huge
selection while nothing changes, a huge post beside small requests, texts
that look like a byte-order mark, two Host headers, and what an integrator
stumbles on at the HTTP level.

Ordered by handshake only: an answer, an event on a stream that reads, a
connection the bridge closed. Memory and reads are the system's counts.

usage: bridge_findings_test.py --peer FENWA_PEER --temp DIR
Ends with "N passed, N failed".
"""
import argparse
import json
import os
import pathlib
import shutil
import socket
import subprocess
import sys
import threading
import time

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
from raw_http import Bridge, EventReader, plugin_decode, receive  # noqa: E402

parser = argparse.ArgumentParser()
parser.add_argument("--peer", required=True)
parser.add_argument("--temp", required=True)
args = parser.parse_args()
temp = pathlib.Path(args.temp)
shutil.rmtree(temp, ignore_errors=True)
passed, failed = 0, 0
ALLOWED = "https://app.example"
BODY_CAP = 32 << 20
MAX_CONNECTIONS = 64
JSON = {"Content-Type": "application/json"}
SELECT = json.dumps({"guids": ["2O2Fr$t4X7Zf8NOew3FLOH"]}).encode()
# The sanitizer keeps freed memory aside for a while: without that, what the
# bridge holds is what it uses.
ENV = dict(os.environ, ASAN_OPTIONS="quarantine_size_mb=0:thread_local_quarantine_size_kb=0:detect_leaks=0")


def check(what, ok, detail=""):
    global passed, failed
    passed, failed = passed + bool(ok), failed + (not ok)
    print(("  ok   " if ok else "  FAIL ") + what + ("" if ok else ": " + str(detail)[:1500]), flush=True)
    return ok


def fresh_folder(name):
    folder = temp / name
    folder.mkdir(parents=True)
    return folder


def files(folder):
    return {p.name: p.read_bytes() for p in folder.iterdir()}


def guids(count, seed):
    """`count` distinct 22-character GUIDs, different for each seed."""
    return ["%04d%018d" % (seed, i) for i in range(count)]


folder = fresh_folder("exchange")
bridge = Bridge(args.peer, folder, "--origin", ALLOWED, env=ENV)

# 1. Only the documented methods act: 405 with Allow, nothing written.
print("1. methods a path does not take", flush=True)
before = files(folder)
for method, path, allow in [("PUT", "/v1/selection", "POST"), ("DELETE", "/v1/selection", "POST"),
                            ("PATCH", "/v1/model", "POST"), ("CONNECT", "/v1/poke", "POST"),
                            ("HEAD", "/v1/selection", "POST"), ("TRACE", "/v1/model", "POST"),
                            ("GET", "/v1/poke", "POST"), ("PUT", "/v1/state", "GET"), ("POST", "/v1/events", "GET"),
                            ("POST", "/", "GET"), ("DELETE", "/page.js", "GET")]:
    body = SELECT if path == "/v1/selection" else b'{"path": "C:\\\\M\\\\a.ifc"}'
    with bridge.connect() as sock:
        sock.sendall(bridge.raw(method, path, JSON, body))
        got, headers, _ = receive(sock, head_only=method == "HEAD")
    check("%s %s: 405, Allow: %s" % (method, path, allow),
          got == 405 and headers.get("allow", "").split(", ")[0] == allow, (got, headers))
check("and none of them wrote a file", files(folder) == before, sorted(files(folder)))

# 2. Judged by the start line and the headers, before the body is read: the
# answer comes while the body has not been sent at all.
print("2. requests judged before their bodies", flush=True)
head = {"Origin": "https://evil.example", "Content-Type": "text/plain", "Content-Length": str(BODY_CAP)}
peak_before = bridge.status("VmHWM")


def foreign_post(answers):
    with bridge.connect(timeout=120) as sock:
        try:
            sock.sendall(bridge.raw("POST", "/v1/selection", head, bearer=False, close=False) + b"x" * BODY_CAP)
        except OSError:
            pass   # the bridge refused and closed before the whole body was sent
        answers.append(receive(sock)[0])


answers = []
posters = [threading.Thread(target=foreign_post, args=(answers,)) for _ in range(12)]
for poster in posters:
    poster.start()
for poster in posters:
    poster.join()
grown = bridge.status("VmHWM") - peak_before
check("12 foreign posts of 32 MiB at once, no token, text/plain: the bridge's peak memory grew by under 64 MB"
      " (%d KiB)" % grown, grown < 64 << 10, grown)
check("and none was answered but with 403", set(answers) <= {403, 0}, answers)
socks = [bridge.connect(timeout=120) for _ in range(12)]
for sock in socks:
    sock.sendall(bridge.raw("POST", "/v1/selection", head, bearer=False, close=False))
answers = [receive(sock)[0] for sock in socks]
check("12 such posts, headers only: each refused (403) before its body was sent", answers == [403] * 12, answers)
for sock in socks:
    sock.close()
for what, headers, bearer, status in [
        ("no token", {"Content-Type": "application/json"}, False, 401),
        ("text/plain with the token", {"Content-Type": "text/plain"}, True, 415),
        ("a length above the cap", {"Content-Type": "application/json"}, True, 413)]:
    length = BODY_CAP + 1 if status == 413 else BODY_CAP
    with bridge.connect(timeout=120) as sock:
        sock.sendall(bridge.raw("POST", "/v1/selection", dict(headers, **{"Content-Length": str(length)}),
                                bearer=bearer, close=False))
        got = receive(sock)[0]
    check("%s: refused (%d) before the body" % (what, status), got == status, got)

# 3. Connections that drip their headers: the first to go when the limit is
# reached, oldest first; the user's request is answered.
print("3. connections that drip their headers", flush=True)
drippers = []
for _ in range(MAX_CONNECTIONS - 1):
    sock = bridge.connect(timeout=120)
    sock.sendall(b"GET /v1/state HTTP/1.1\r\nHo")
    drippers.append(sock)
# Connections are taken in the order they came: this answer says all of the
# drippers before it were taken.
check("connection %d is answered" % MAX_CONNECTIONS, bridge.request("GET", "/v1/state")[0] == 200)
sock = bridge.connect(timeout=120)
sock.sendall(b"GET /v1/state HTTP/1.1\r\nHo")
drippers.append(sock)
got = bridge.request("GET", "/v1/state")[0]
check("with %d drippers held, the user's request is answered" % MAX_CONNECTIONS, got == 200, got)
try:
    oldest_closed = drippers[0].recv(1) == b""
except (socket.timeout, ConnectionResetError) as error:
    oldest_closed = isinstance(error, ConnectionResetError)
check("and the oldest dripper made room", oldest_closed)
for sock in drippers:
    sock.close()

# 4. An event stream's backlog is bounded: streams that never read hold no
# copy of each selection.
print("4. event streams that never read", flush=True)
idle = fresh_folder("streams")
streams = Bridge(args.peer, idle, env=ENV)
reader = EventReader(streams)
reader.until(lambda e: e["event"] == "properties")
sleepers = []
for _ in range(10):
    sock = streams.connect(timeout=120)
    sock.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
    sock.sendall(streams.raw("GET", "/v1/events?token=" + streams.token, bearer=False, close=False))
    sleepers.append(sock)
resident_before = streams.status("VmRSS")
for seed in range(20):
    listed = guids(200000, seed)
    got = streams.request("POST", "/v1/selection", JSON, json.dumps({"guids": listed}).encode())[0]
    seen = reader.until(lambda e: e["event"] == "selection" and e["guids"][:1] == listed[:1])
    if not check("selection %d of 200,000 GUIDs written and told" % (seed + 1), got == 200 and seen, got):
        break
grown = streams.status("VmRSS") - resident_before
check("10 streams that never read: the bridge's memory grew by under 160 MB (%d KiB)" % grown,
      grown < 160 << 10, grown)
for sock in sleepers:
    sock.close()
reader.close()
streams.stop()

# 5. A huge selection costs nothing while nothing changes: changes of
# Properties.fenwa are told, and GUID.fenwa was not read again meanwhile.
# The files are looked at in the order model, selection, properties: the
# look that tells the third change began after the second was told, which
# was written after the count was taken, so it passed the selection in the
# count.
print("5. a huge selection while nothing changes", flush=True)
huge = fresh_folder("huge")
(huge / "GUID.fenwa").write_bytes("\n".join(guids(1000000, 7)).encode("utf-16-le"))
an_hour_ago = os.stat(huge / "GUID.fenwa").st_mtime - 3600   # long written: nothing to check again
os.utime(huge / "GUID.fenwa", (an_hour_ago, an_hour_ago))
quiet = Bridge(args.peer, huge, env=ENV)
reader = EventReader(quiet)
reader.until(lambda e: e["event"] == "properties")
read_before = None
for wall in ("Wall 01", "Wall 02", "Wall 03"):
    (huge / "Properties.fenwa").write_bytes(("Name = " + wall).encode("utf-16-le"))
    told = reader.until(lambda e: e["event"] == "properties" and e["properties"] == [["Name", wall]])
    if not check("a change of the properties is told (%s)" % wall, told):
        break
    read_before = quiet.bytes_read() if read_before is None else read_before
read = quiet.bytes_read() - read_before
check("and the 44 MB GUID.fenwa was not read meanwhile (%d bytes read)" % read, read < 1 << 20, read)
reader.close()

# 6. One huge request stalls no one: once the bridge has read the whole post
# of a million GUIDs (its count of bytes read says so), small requests are
# still answered while it parses and writes them (seconds), before its answer;
# its memory is given back.
print("6. a post of a million GUIDs beside small requests", flush=True)
resident_before = quiet.status("VmRSS")
raw = quiet.raw("POST", "/v1/selection", JSON, json.dumps({"guids": guids(1000000, 8)}).encode())
post = {}


def big_post():
    with quiet.connect() as sock:
        sock.sendall(raw)
        post["status"] = receive(sock)[0]


read_before = quiet.bytes_read()
poster = threading.Thread(target=big_post)
poster.start()
while quiet.bytes_read() - read_before < len(raw) and poster.is_alive():
    time.sleep(0.01)   # until the bridge has read the post: a handshake by its count, not a pause
answered_meanwhile = []
while poster.is_alive():
    got = quiet.request("POST", "/v1/poke", JSON, b"{}")[0]
    if poster.is_alive():
        answered_meanwhile.append(got)
poster.join()
check("the million GUIDs are written", post.get("status") == 200 and
      (huge / "GUID.fenwa").stat().st_size == 1000000 * 44 + 999999 * 2, post)
# A small request takes milliseconds, the million GUIDs seconds: a bridge
# that carries the post out beside its connections answers many meanwhile.
check("small requests were answered while the post was carried out (%d)" % len(answered_meanwhile),
      len(answered_meanwhile) >= 5 and set(answered_meanwhile) == {200}, answered_meanwhile[:5])
reader = EventReader(quiet)
reader.until(lambda e: e["event"] == "selection" and e["guids"][:1] == ["0008" + "0" * 18])
reader.close()
grown = quiet.status("VmRSS") - resident_before
check("the memory is given back afterwards: %d KiB above before, under 200 MB" % grown, grown < 200 << 10, grown)
quiet.stop()

# 7. A text whose first unit's low byte is 0xFF reads back as written.
print("7. texts that begin like a byte-order mark", flush=True)
for first in ("\u00ff", "\u01ff", "\ufeff"):
    guid = first + "2Fr$t4X7Zf8NOew3FLOH"
    got = bridge.request("POST", "/v1/selection", JSON, json.dumps({"guids": [guid, "B"]}).encode())[0]
    check("U+%04X first: written (%d) and read back as written" % (ord(first), got),
          got == 200 and plugin_decode((folder / "GUID.fenwa").read_bytes()) == guid + "\nB",
          (folder / "GUID.fenwa").read_bytes()[:8])

# 10. Two Host headers: 400.
print("10. two Host headers", flush=True)
got = bridge.request("GET", "/v1/state", {"Host": "evil.example:%d" % bridge.port})[0]
check("refused (400): a request with two Host headers", got == 400, got)
got = bridge.request("GET", "/v1/state", host="evil.example:%d" % bridge.port, headers={"Host": bridge.host})[0]
check("refused (400): two Host headers, the bridge's second", got == 400, got)

# What an integrator stumbles on, at the HTTP level.
print("integrators", flush=True)
got, headers, _ = bridge.request("GET", "/favicon.ico", bearer=False)
check("/favicon.ico: 404, not 401", got == 404, got)
got, headers, _ = bridge.request("GET", "/fenwa-bridge.js", {"Origin": ALLOWED}, bearer=False)
check("/fenwa-bridge.js may be imported by an allowed origin (CORS)",
      got == 200 and headers.get("access-control-allow-origin") == ALLOWED, headers)
got, headers, _ = bridge.request("GET", "/fenwa-bridge.js", {"Origin": "https://evil.example"}, bearer=False)
check("but not by another", "access-control-allow-origin" not in headers, headers)
got, headers, _ = bridge.request("OPTIONS", "/v1/selection", {
    "Origin": ALLOWED, "Access-Control-Request-Method": "POST", "Access-Control-Request-Private-Network": "true"},
    bearer=False)
check("a public page's preflight for the local network is granted to an allowed origin",
      got == 204 and headers.get("access-control-allow-private-network") == "true", (got, headers))
got, _, body = bridge.request("POST", "/v1/selection", JSON, b'{"guids": ["A\\ud800"]}')
check("a lone surrogate is named as such (400)", got == 400 and b"surrogate" in body, (got, body))
got, _, body = bridge.request("POST", "/v1/selection", JSON, b'{"guids": "A"}')
check("a body of the wrong shape still says what is needed (400)", got == 400 and b"guids" in body, (got, body))
empty = fresh_folder("empty")
try:
    lone = Bridge(args.peer, empty, "--origin", "HTTPS://App.Example.COM:443", "--origin", "http://127.0.0.1:80",
                  env=ENV)
except ValueError as error:   # refused to start: no first line
    check("--origin HTTPS://App.Example.COM:443 and http://127.0.0.1:80 are taken", False, error)
    bridge.stop()
    print("%d passed, %d failed" % (passed, failed))
    sys.exit(1)
got, _, body = lone.request("GET", "/v1/state")
check("no GUID.fenwa: the selection is null, as a missing model or properties",
      got == 200 and json.loads(body) == {"model": None, "selection": None, "properties": None}, body)
for origin in ("https://app.example.com", "http://127.0.0.1"):
    got, headers, _ = lone.request("GET", "/v1/state", {"Origin": origin})
    check("--origin normalised: %s is allowed" % origin,
          got == 200 and headers.get("access-control-allow-origin") == origin, (got, headers))
lone.stop()
for origin, why in [("https://x:99999", "port"), ("https://exämple.com", "ASCII"), ("https://x/app", "path"),
                    ("https://user@x", "user"), ("ftp://x", "http")]:
    refused = subprocess.run([args.peer, "--dir", str(empty), "serve", "--origin", origin],
                             capture_output=True, text=True, timeout=60)
    check("--origin %s refused (exit 64), saying why" % origin,
          refused.returncode == 64 and why in refused.stderr, (refused.returncode, refused.stderr))

code, errors = bridge.stop()
check("the bridge stops on SIGTERM", code == 0, code)
check("its standard error never shows the token", bridge.token not in errors, errors)
print("%d passed, %d failed" % (passed, failed))
sys.exit(1 if failed else 0)
