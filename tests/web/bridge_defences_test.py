#!/usr/bin/env python3
"""`fenwa-peer serve` refuses what it must, and says what each defence did.

The bridge is started on a fresh exchange folder; each request below is sent
as raw bytes (so that Host, Origin and the rest are exactly as written), and
its status is checked against the table, together with the exchange files:
a refused request writes nothing. Then the bounds: a body above the cap,
more connections than allowed, a connection that says nothing (on a bridge
started with a short --header-timeout, so that the test waits 2 s, not 10).

usage: bridge_defences_test.py --peer FENWA_PEER --temp DIR
Ends with "N passed, N failed".
"""
import argparse
import json
import pathlib
import shutil
import socket
import subprocess
import sys
import time

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
from raw_http import receive  # noqa: E402

parser = argparse.ArgumentParser()
parser.add_argument("--peer", required=True)
parser.add_argument("--temp", required=True)
args = parser.parse_args()
temp = pathlib.Path(args.temp)
shutil.rmtree(temp, ignore_errors=True)
exchange = temp / "exchange"
exchange.mkdir(parents=True)
passed, failed = 0, 0
ALLOWED = "https://app.example"
BODY_CAP = 32 << 20          # the bridge's stated cap
MAX_CONNECTIONS = 64


def check(what, ok, detail=""):
    global passed, failed
    passed, failed = passed + bool(ok), failed + (not ok)
    print(("  ok   " if ok else "  FAIL ") + what + ("" if ok else ": " + str(detail)[:1500]), flush=True)
    return ok


server = subprocess.Popen([args.peer, "--dir", str(exchange), "serve", "--origin", ALLOWED],
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
first = json.loads(server.stdout.readline())
token, url = first["token"], first["url"]
port = int(url.rsplit(":", 1)[1].strip("/"))
HOST = "127.0.0.1:%d" % port
check("the first line names the loopback and a token of 256 bits",
      url == "http://%s/" % HOST and len(token) == 64 and int(token, 16) >= 0, first)


def exchange_files():
    return {p.name: p.read_bytes() for p in exchange.iterdir()}


def request(method, path, headers=None, body=b"", host=HOST, bearer=True):
    """Sends one request on a new connection; headers as given, a missing Host when host is None."""
    lines = ["%s %s HTTP/1.1" % (method, path)]
    if host is not None:
        lines.append("Host: " + host)
    if bearer:
        lines.append("Authorization: Bearer " + (token if bearer is True else bearer))
    for name, value in (headers or {}).items():
        lines.append("%s: %s" % (name, value))
    if body or method == "POST":
        lines.append("Content-Length: %d" % len(body))
    lines.append("Connection: close")
    raw = ("\r\n".join(lines) + "\r\n\r\n").encode("latin-1") + body
    # A bound for a server that hangs, not a speed: the sanitized server on a
    # loaded machine takes most of a minute for the million GUIDs.
    with socket.create_connection(("127.0.0.1", port), timeout=900) as sock:
        sock.sendall(raw)
        return receive(sock)


JSON = {"Content-Type": "application/json"}
SELECT = json.dumps({"guids": ["2O2Fr$t4X7Zf8NOew3FLOH"]}).encode()
wrong = ("0" if token[0] != "0" else "1") + token[1:]
# (what, method, path, headers, body, host, bearer, status)
CASES = [
    ("no token", "GET", "/v1/state", {}, b"", HOST, False, 401),
    ("a wrong token of the same length", "GET", "/v1/state", {}, b"", HOST, wrong, 401),
    ("the token cut short", "GET", "/v1/state", {}, b"", HOST, token[:-1], 401),
    ("the token in the query of anything but the events", "GET", "/v1/state?token=" + token, {}, b"", HOST,
     False, 401),
    ("events with a wrong token in the query", "GET", "/v1/events?token=" + wrong, {}, b"", HOST, False, 401),
    ("a change without a token", "POST", "/v1/selection", JSON, SELECT, HOST, False, 401),
    ("a token sent as Basic", "GET", "/v1/state", {"Authorization": "Basic " + token}, b"", HOST, False, 401),
    ("DNS rebinding: another name", "GET", "/v1/state", {}, b"", "evil.example:%d" % port, True, 403),
    ("DNS rebinding: a name under the attacker's", "GET", "/v1/state", {}, b"",
     "127.0.0.1.evil.example:%d" % port, True, 403),
    ("the loopback spelt 127.1", "GET", "/v1/state", {}, b"", "127.1:%d" % port, True, 403),
    ("the loopback spelt as a number", "GET", "/v1/state", {}, b"", "2130706433:%d" % port, True, 403),
    ("the loopback spelt in hex", "GET", "/v1/state", {}, b"", "0x7f.0.0.1:%d" % port, True, 403),
    ("localhost with a final dot", "GET", "/v1/state", {}, b"", "localhost.:%d" % port, True, 403),
    ("another port", "GET", "/v1/state", {}, b"", "127.0.0.1:%d" % (port + 1), True, 403),
    ("no port", "GET", "/v1/state", {}, b"", "127.0.0.1", True, 403),
    ("no Host at all", "GET", "/v1/state", {}, b"", None, True, 403),
    ("the page for another name", "GET", "/", {}, b"", "evil.example:%d" % port, False, 403),
    ("another site's page, with the token", "GET", "/v1/state", {"Origin": "https://evil.example"}, b"", HOST,
     True, 403),
    ("another site's page posting a selection", "POST", "/v1/selection",
     dict(JSON, Origin="https://evil.example"), SELECT, HOST, True, 403),
    ("a sandboxed page (Origin null)", "GET", "/v1/state", {"Origin": "null"}, b"", HOST, True, 403),
    ("an allowed origin with a trailing slash", "GET", "/v1/state", {"Origin": ALLOWED + "/"}, b"", HOST, True, 403),
    ("a preflight from another site", "OPTIONS", "/v1/selection",
     {"Origin": "https://evil.example", "Access-Control-Request-Method": "POST"}, b"", HOST, False, 403),
    ("a form post", "POST", "/v1/selection", {"Content-Type": "application/x-www-form-urlencoded"},
     b"guids=2O2Fr$t4X7Zf8NOew3FLOH", HOST, True, 415),
    ("a text/plain post of JSON", "POST", "/v1/selection", {"Content-Type": "text/plain"}, SELECT, HOST, True, 415),
    ("a multipart post", "POST", "/v1/selection", {"Content-Type": "multipart/form-data; boundary=x"}, SELECT,
     HOST, True, 415),
    ("a post without a type", "POST", "/v1/selection", {}, SELECT, HOST, True, 415),
    ("a change by GET", "GET", "/v1/selection", {}, b"", HOST, True, 405),
    ("the state by POST", "POST", "/v1/state", JSON, b"{}", HOST, True, 405),
    ("an exchange file by name", "GET", "/GUID.fenwa", {}, b"", HOST, True, 404),
    ("a path out of the folder", "GET", "/../../etc/passwd", {}, b"", HOST, True, 404),
    ("not JSON", "POST", "/v1/selection", JSON, b"guids", HOST, True, 400),
    ("GUIDs not in an array", "POST", "/v1/selection", JSON, b'{"guids": "A"}', HOST, True, 400),
    ("a GUID with a line break", "POST", "/v1/selection", JSON, b'{"guids": ["A\\nB"]}', HOST, True, 400),
    ("a GUID with U+0000", "POST", "/v1/selection", JSON, b'{"guids": ["A\\u0000B"]}', HOST, True, 400),
    ("a GUID with an unpaired surrogate", "POST", "/v1/selection", JSON, b'{"guids": ["A\\ud800"]}', HOST, True,
     400),
    ("a GUID that is not text", "POST", "/v1/selection", JSON, b'{"guids": [1]}', HOST, True, 400),
    ("a model path with a line break", "POST", "/v1/model", JSON, b'{"path": "C:\\\\a.ifc\\r\\nC:\\\\b.ifc"}', HOST,
     True, 400),
    ("a pipe as the model", "POST", "/v1/model", JSON, b'{"path": "\\\\\\\\.\\\\pipe\\\\x"}', HOST, True, 422),
    ("a device name as the model", "POST", "/v1/model", JSON, b'{"path": "C:\\\\Models\\\\NUL.ifc"}', HOST, True, 422),
    ("a relative model path", "POST", "/v1/model", JSON, b'{"path": "House.ifc"}', HOST, True, 422),
    ("a Linux model path", "POST", "/v1/model", JSON, b'{"path": "/etc/passwd"}', HOST, True, 422),
]

before = exchange_files()
for what, method, path, headers, body, host, bearer, status in CASES:
    got, answer_headers, answer = request(method, path, headers, body, host, bearer)
    check("refused (%d): %s" % (status, what), got == status, "%d %r" % (got, answer[:200]))
    if got in (401, 403) and "access-control-allow-origin" in answer_headers:
        check("  and grants no origin", False, answer_headers)
    if token.encode() in answer:
        check("  and does not show the token", False, answer[:200])
check("no refused request wrote a file", exchange_files() == before, exchange_files())

# The same requests done right are answered.
got, headers, body = request("GET", "/v1/state")
check("the state with the token", got == 200 and json.loads(body) == {"model": None, "selection": None,
                                                                      "properties": None}, (got, body))
got, headers, body = request("OPTIONS", "/v1/selection", {"Origin": ALLOWED, "Access-Control-Request-Method": "POST",
                                                          "Access-Control-Request-Headers": "authorization,content-type"},
                             bearer=False)
check("a preflight from an allowed origin is granted to that origin only",
      got == 204 and headers.get("access-control-allow-origin") == ALLOWED and
      "Authorization" in headers.get("access-control-allow-headers", ""), (got, headers))
got, headers, body = request("POST", "/v1/selection", dict(JSON, Origin=ALLOWED), SELECT)
check("a selection from the allowed origin is written",
      got == 200 and headers.get("access-control-allow-origin") == ALLOWED and
      json.loads(body) == {"written": True, "answer_due": True}, (got, headers, body))
check("GUID.fenwa holds it as the plug-in writes it",
      (exchange / "GUID.fenwa").read_bytes() == "2O2Fr$t4X7Zf8NOew3FLOH".encode("utf-16-le"))
check("and nothing but the exchange file is left in the folder", sorted(exchange_files()) == ["GUID.fenwa"],
      sorted(exchange_files()))
got, headers, body = request("POST", "/v1/model", JSON, b'{"path": "\\\\\\\\server\\\\share\\\\House.ifc"}')
check("a model on a share is written", got == 200 and (exchange / "File.fenwa").read_bytes() ==
      "\\\\server\\share\\House.ifc".encode("utf-16-le"), (got, body))
got, headers, body = request("GET", "/", bearer=False)
check("the page needs no token and holds none; it may not be framed",
      got == 200 and token.encode() not in body and "frame-ancestors 'none'" in headers.get("content-security-policy", ""),
      (got, headers))

# A body above the cap: refused with 413, and the bridge goes on.
with socket.create_connection(("127.0.0.1", port), timeout=120) as sock:
    sock.sendall(("POST /v1/selection HTTP/1.1\r\nHost: %s\r\nAuthorization: Bearer %s\r\n"
                  "Content-Type: application/json\r\nContent-Length: %d\r\n\r\n" % (HOST, token, BODY_CAP + 1))
                 .encode())
    try:
        sock.sendall(b"[" * (1 << 20))
    except OSError:
        pass   # the bridge may close before the rest arrives
    got, _, body = receive(sock)
check("refused (413): a body one byte above the cap", got == 413, (got, body[:200]))
guids = ["2O2Fr$t4X7Zf8NOew3FLOH"] * 1000000
got, _, body = request("POST", "/v1/selection", JSON, json.dumps({"guids": guids}).encode())
check("a million GUIDs fit under the cap", got == 200, (got, body[:200]))
check("and are written whole", (exchange / "GUID.fenwa").stat().st_size == 1000000 * 44 + 999999 * 2)
got, _, _ = request("GET", "/v1/state")
check("the bridge goes on after a refused body", got == 200)

# More connections than allowed, none of them waiting for its headers (event
# streams, which hold theirs for good): the one over the bound is closed at
# once. Each stream's answer says it was taken. (Connections that have not
# sent their headers make room instead: bridge_findings_test.py.)
STREAM = ("GET /v1/events?token=%s HTTP/1.1\r\nHost: %s\r\n\r\n" % (token, HOST)).encode()
held = []
for _ in range(MAX_CONNECTIONS):
    sock = socket.create_connection(("127.0.0.1", port), timeout=120)
    sock.sendall(STREAM)
    if receive(sock, head_only=True)[0] != 200:
        check("event stream %d is taken" % (len(held) + 1), False)
    held.append(sock)
extra = socket.create_connection(("127.0.0.1", port), timeout=120)
extra.sendall(("GET /v1/state HTTP/1.1\r\nHost: %s\r\nAuthorization: Bearer %s\r\n\r\n" % (HOST, token)).encode())
check("refused: connection %d, over the bound, is closed without an answer" % (MAX_CONNECTIONS + 1),
      receive(extra)[0] == 0)
extra.close()
for sock in held:
    sock.close()
deadline = time.monotonic() + 120
while time.monotonic() < deadline and request("GET", "/v1/state")[0] != 200:
    time.sleep(0.05)
check("once they close, the bridge answers again", request("GET", "/v1/state")[0] == 200)

# The bridge's thread that follows the folder ends before the bridge does: a
# SIGTERM while it still reads the million GUIDs waits for that. Its state
# holds them once it has read them.
deadline = time.monotonic() + 900
while time.monotonic() < deadline:
    got, _, body = request("GET", "/v1/state")
    if got == 200 and len(json.loads(body)["selection"]) == len(guids):
        break
    time.sleep(0.05)
server.terminate()
_, errors = server.communicate(timeout=60)
check("the bridge stops on SIGTERM", server.returncode == 0, server.returncode)
check("its standard error never shows the token", token not in errors, errors)

# The bridges from here on serve an empty folder: a bridge reads the folder
# before it says it listens, and the million GUIDs would only take time.
empty = temp / "empty-exchange"
empty.mkdir()
# A connection that says nothing is closed by the bridge once idle for its
# bound: a bridge of its own, with the bound set to 2 s instead of 10 s.
server = subprocess.Popen([args.peer, "--dir", str(empty), "serve", "--header-timeout", "2"],
                          stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
idle_port = int(json.loads(server.stdout.readline())["url"].rsplit(":", 1)[1].strip("/"))
with socket.create_connection(("127.0.0.1", idle_port), timeout=180) as sock:
    started = time.monotonic()
    check("refused: a connection idle for its bound is closed", sock.recv(1) == b"", "still open")
    print("       closed after %.0f s" % (time.monotonic() - started))
server.terminate()
server.wait(timeout=60)
for option in ("--header-timeout", "--request-timeout"):
    for bound in ("0", "-1", "2.5", "x"):
        refused = subprocess.run([args.peer, "--dir", str(empty), "serve", option, bound],
                                 capture_output=True, text=True, timeout=60)
        check("refused (exit 64): %s %s" % (option, bound), refused.returncode == 64 and refused.stdout == "",
              (refused.returncode, refused.stdout, refused.stderr))
# A token fixed for a deployment: used as it stands, and refused when weak.
fixed = temp / "token"
fixed.write_text("0123456789abcdef0123456789ABCDEF-_\n")
server = subprocess.Popen([args.peer, "--dir", str(empty), "serve", "--token-file", str(fixed)],
                          stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
check("--token-file: the bridge uses the token of the file",
      json.loads(server.stdout.readline())["token"] == "0123456789abcdef0123456789ABCDEF-_")
server.terminate()
server.wait(timeout=60)
for weak in ("0123456789abcdef0123456789abcde", "0123456789abcdef 0123456789abcdef0"):
    fixed.write_text(weak + "\n")
    refused = subprocess.run([args.peer, "--dir", str(empty), "serve", "--token-file", str(fixed)],
                             capture_output=True, text=True, timeout=60)
    check("refused (exit 64): a weak token in the file, %r, and not shown" % weak[:6],
          refused.returncode == 64 and refused.stdout == "" and weak not in refused.stderr,
          (refused.returncode, refused.stdout, refused.stderr))

print("%d passed, %d failed" % (passed, failed))
sys.exit(1 if failed else 0)
