"""Talking to `fenwa-peer serve` byte for byte, for the web tests: a bridge
started on a folder, requests sent as raw bytes (so that Host, Origin and
the rest are exactly as written), answers read back, and the bridge's
memory and reads as the system counts them."""
import json
import pathlib
import socket
import subprocess


class Bridge:
    """`fenwa-peer --dir FOLDER serve ARGS...`, its first line read."""

    def __init__(self, peer, folder, *args, env=None):
        self.process = subprocess.Popen([peer, "--dir", str(folder), "serve", *args], stdout=subprocess.PIPE,
                                        stderr=subprocess.PIPE, text=True, env=env)
        self.first = json.loads(self.process.stdout.readline())
        self.token, self.url = self.first["token"], self.first["url"]
        self.port = int(self.url.rsplit(":", 1)[1].strip("/"))
        self.host = "127.0.0.1:%d" % self.port

    def connect(self, timeout=900):
        # A bound for a server that hangs, not a speed: the sanitized server
        # on a loaded machine takes most of a minute for a million GUIDs.
        return socket.create_connection(("127.0.0.1", self.port), timeout=timeout)

    def raw(self, method, path, headers=None, body=b"", host=True, bearer=True, close=True):
        """The request's bytes: Host (the bridge's unless given; None for none), the token as a
        bearer (True), another text, or none (False), then the headers as given."""
        lines = ["%s %s HTTP/1.1" % (method, path)]
        if host is not None:
            lines.append("Host: " + (self.host if host is True else host))
        if bearer:
            lines.append("Authorization: Bearer " + (self.token if bearer is True else bearer))
        for name, value in (headers or {}).items():
            lines.append("%s: %s" % (name, value))
        if (body or method in ("POST", "PUT", "PATCH")) and "Content-Length" not in (headers or {}):
            lines.append("Content-Length: %d" % len(body))
        if close:
            lines.append("Connection: close")
        return ("\r\n".join(lines) + "\r\n\r\n").encode("latin-1") + body

    def request(self, method, path, headers=None, body=b"", host=True, bearer=True):
        """One request on a new connection: (status, headers, body)."""
        with self.connect() as sock:
            try:
                sock.sendall(self.raw(method, path, headers, body, host, bearer))
            except OSError:
                pass   # refused before the body was read: the answer is there all the same
            return receive(sock)

    def stop(self):
        self.process.terminate()
        _, errors = self.process.communicate(timeout=60)
        return self.process.returncode, errors

    def status(self, field):
        """A figure of /proc/PID/status in KiB (VmRSS, VmHWM)."""
        for line in pathlib.Path("/proc/%d/status" % self.process.pid).read_text().splitlines():
            if line.startswith(field + ":"):
                return int(line.split()[1])
        raise KeyError(field)

    def bytes_read(self):
        """Bytes the bridge has read with read() and its likes (/proc/PID/io rchar)."""
        for line in pathlib.Path("/proc/%d/io" % self.process.pid).read_text().splitlines():
            if line.startswith("rchar:"):
                return int(line.split()[1])
        raise KeyError("rchar")


def receive(sock, head_only=False):
    """The answer: status, headers (lower-case names), body; (0, {}, b"") when closed without one."""
    data = b""
    while b"\r\n\r\n" not in data:
        try:
            chunk = sock.recv(65536)
        except ConnectionResetError:   # closed with what was sent still unread
            chunk = b""
        if not chunk:
            return 0, {}, data
        data += chunk
    head, body = data.split(b"\r\n\r\n", 1)
    lines = head.decode("latin-1").split("\r\n")
    headers = {}
    for line in lines[1:]:
        name, _, value = line.partition(":")
        headers[name.strip().lower()] = value.strip()
    length = 0 if head_only else int(headers.get("content-length", "0"))
    while len(body) < length:
        try:
            chunk = sock.recv(65536)
        except ConnectionResetError:
            chunk = b""
        if not chunk:
            break
        body += chunk
    return int(lines[0].split()[1]), headers, body


class EventReader:
    """GET /v1/events on its own connection; next_event() gives each event's JSON."""

    def __init__(self, bridge):
        self.sock = bridge.connect()
        self.sock.sendall(bridge.raw("GET", "/v1/events?token=" + bridge.token, bearer=False, close=False))
        self.status, self.headers, self.buffer = receive(self.sock, head_only=True)

    def next_event(self):
        while b"\n\n" not in self.buffer:
            chunk = self.sock.recv(1 << 20)
            if not chunk:
                return None
            self.buffer += chunk
        block, self.buffer = self.buffer.split(b"\n\n", 1)
        data = b"".join(line[5:].lstrip(b" ") for line in block.split(b"\n") if line.startswith(b"data:"))
        return json.loads(data) if data else self.next_event()

    def until(self, wanted):
        """The first event for which wanted(event) holds; None when the stream ends first."""
        while True:
            event = self.next_event()
            if event is None or wanted(event):
                return event

    def close(self):
        self.sock.close()


def plugin_decode(data):
    """The text of an exchange file as the plug-in reads it: a first byte 0xFF drops two bytes."""
    if data[:1] == b"\xff":
        data = data[2:]
    return data[: len(data) - len(data) % 2].decode("utf-16-le", "surrogatepass").split("\0")[0]
