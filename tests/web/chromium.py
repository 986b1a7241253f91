"""Headless Chromium (the system's), driven through its DevTools protocol
over a pipe (fds 3 and 4), for the web tests: a page opened, JavaScript
evaluated in it, conditions waited for inside the page."""
import json
import os
import subprocess

TIMEOUT = 180   # seconds; only a failure waits this long


class Browser:
    def __init__(self, chromium, profile, stderr_path):
        self.profile = profile
        self.profile.mkdir()
        to_browser, self.commands = os.pipe()
        self.answers, from_browser = os.pipe()

        def give_pipes():
            # The browser reads commands on fd 3 and writes answers on fd 4.
            a, b = os.dup(to_browser), os.dup(from_browser)
            os.dup2(a, 3)
            os.dup2(b, 4)

        self.process = subprocess.Popen(
            [chromium, "--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
             "--disable-background-networking", "--disable-component-update", "--disable-sync",
             "--user-data-dir=" + str(self.profile), "--remote-debugging-pipe", "about:blank"],
            preexec_fn=give_pipes, pass_fds=(3, 4), stdout=subprocess.DEVNULL,
            stderr=open(stderr_path, "w"))
        os.close(to_browser)
        os.close(from_browser)
        self.next_id = 0
        self.buffer = b""
        self.events = []

    def send(self, method, params=None, session=None):
        self.next_id += 1
        message = {"id": self.next_id, "method": method, "params": params or {}}
        if session:
            message["sessionId"] = session
        os.write(self.commands, json.dumps(message).encode() + b"\0")
        while True:
            answer = self.receive()
            if answer.get("id") == self.next_id:
                if "error" in answer:
                    raise RuntimeError("%s: %s" % (method, answer["error"]))
                return answer["result"]
            self.events.append(answer)

    def wait_event(self, method):
        """Until the browser tells `method` (an event it may have told already)."""
        while True:
            for i, message in enumerate(self.events):
                if message.get("method") == method:
                    del self.events[: i + 1]
                    return message
            self.events.append(self.receive())

    def receive(self):
        """The browser's next message: each ends with a zero byte."""
        while b"\0" not in self.buffer:
            chunk = os.read(self.answers, 1 << 20)
            if not chunk:
                raise RuntimeError("the browser closed its pipe")
            self.buffer += chunk
        raw, self.buffer = self.buffer.split(b"\0", 1)
        return json.loads(raw)

    def page(self):
        target = next(t for t in self.send("Target.getTargets")["targetInfos"] if t["type"] == "page")
        return self.send("Target.attachToTarget", {"targetId": target["targetId"], "flatten": True})["sessionId"]

    def evaluate(self, session, expression):
        """The value of `expression` in the page; a promise is waited for."""
        result = self.send("Runtime.evaluate", {"expression": expression, "awaitPromise": True,
                                                "returnByValue": True, "timeout": TIMEOUT * 1000}, session)
        if "exceptionDetails" in result:
            raise RuntimeError(result["exceptionDetails"])
        return result["result"].get("value")

    def wait_in_page(self, session, condition, value="true"):
        """Waits inside the page until `condition` holds, then gives `value` (both JavaScript)."""
        return self.evaluate(session, "new Promise((done, fail) => { const end = Date.now() + %d; const look = () => {"
                             " if (%s) done(%s); else if (Date.now() > end) fail(new Error('timed out: ' + %s));"
                             " else setTimeout(look, 5); }; look(); })" % (TIMEOUT * 1000, condition, value,
                                                                         json.dumps(condition)))

    def close(self):
        try:
            self.send("Browser.close")
        except Exception:  # noqa: BLE001 - it may be gone already
            pass
        try:
            self.process.wait(timeout=60)
        except subprocess.TimeoutExpired:
            self.process.kill()
