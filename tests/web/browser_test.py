#!/usr/bin/env python3
"""A web page follows and drives the viewer, in a real browser.

The stand-in viewer (viewer-sim.exe --serve, with the plug-in, under Wine)
and `fenwa-peer serve` share an exchange folder; headless Chromium (the
system's) opens the bridge's page by its one-time link (a code in the URL's
fragment, exchanged for a session),
driven through its DevTools protocol over a pipe. The user selects in the
stand-in and the page shows the selection and the first object's
properties; the page selects and opens a model, and the stand-in reports
them. The latency from the stand-in's report of a selection to the page's
showing it is measured in every round; its median is printed.

Ordered by handshake: the stand-in's JSON lines, and conditions the page is
asked to wait for. Timeouts only bound a failure.

usage: browser_test.py --repo DIR --win64 DIR --peer FENWA_PEER --ifc-gen IFC_GEN --temp DIR [--rounds N]
       [--chromium PATH]
Ends with "N passed, N failed".
"""
import argparse
import json
import pathlib
import queue
import shutil
import statistics
import subprocess
import sys
import threading
import time

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
from chromium import TIMEOUT, Browser  # noqa: E402

HERE = pathlib.Path(__file__).resolve().parent
WALL1, WALL2, DOOR1 = "1jvoaUggFGXPRNKswdHT$_", "2eRKD5D$YYEg5VDsqhxqZP", "2_J8s1Hi3GguFcR785rgzu"

parser = argparse.ArgumentParser()
for option in ("--repo", "--win64", "--peer", "--ifc-gen", "--temp"):
    parser.add_argument(option, required=True)
parser.add_argument("--rounds", type=int, default=20)
parser.add_argument("--chromium", default="/usr/bin/chromium")
args = parser.parse_args()
temp = pathlib.Path(args.temp)
shutil.rmtree(temp, ignore_errors=True)
exchange = temp / "exchange"
exchange.mkdir(parents=True)
passed, failed = 0, 0
processes = []


def check(what, ok, detail=""):
    global passed, failed
    passed, failed = passed + bool(ok), failed + (not ok)
    print(("  ok   " if ok else "  FAIL ") + what + ("" if ok else ": " + str(detail)[:1500]), flush=True)
    return ok


def finish():
    for process in processes:
        if process.poll() is None:
            process.kill()
    print("%d passed, %d failed" % (passed, failed), flush=True)
    sys.exit(1 if failed else 0)


def lines_of(process, into):
    for raw in process.stdout:
        into.put(raw)
    into.put(None)


def next_line(lines, wanted):
    """The next JSON line for which wanted(line) holds, and when it came; None at an error line or the end."""
    deadline = time.monotonic() + TIMEOUT
    while True:
        try:
            raw = lines.get(timeout=max(0.0, deadline - time.monotonic()))
        except queue.Empty:
            return None, None
        if raw is None:
            return None, None
        line = json.loads(raw)
        if "error" in line:
            return None, None
        if wanted(line):
            return line, time.time()


# --- the model, the stand-in, the bridge ------------------------------------------
model = temp / "house.ifc"
subprocess.run([args.ifc_gen, str(model), "--objects", "24", "--seed", "1"], check=True, capture_output=True)
other = temp / "other model.ifc"
shutil.copy(model, other)
viewer = subprocess.Popen([str(HERE.parent / "e2e" / "run-under-wine.sh"), args.repo, args.win64, "viewer-sim.exe",
                           "--serve", "--exchange", str(exchange), "--open", str(model),
                           "--plugin", str(pathlib.Path(args.win64) / "fenwa.dll")],
                          stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=open(temp / "stand-in.stderr", "w"))
processes.append(viewer)
viewer_lines = queue.Queue()
threading.Thread(target=lines_of, args=(viewer, viewer_lines), daemon=True).start()


def viewer_command(text):
    viewer.stdin.write((text + "\n").encode("utf-8"))
    viewer.stdin.flush()


def event(kind, **fields):
    return lambda line: line.get("event") == kind and all(line.get(k) == v for k, v in fields.items())


if not check("the stand-in is ready", next_line(viewer_lines, event("ready"))[0]) or \
        not check("the stand-in opened the model", next_line(viewer_lines, event("load"))[0]):
    finish()

bridge = subprocess.Popen([args.peer, "--dir", str(exchange), "serve"], stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, text=True)
processes.append(bridge)
first = json.loads(bridge.stdout.readline())
url, token = first["url"], first["token"]
check("the bridge is listening on the loopback", url.startswith("http://127.0.0.1:"), first)


browser = Browser(args.chromium, temp / "chromium-profile", temp / "chromium.stderr")
processes.append(browser.process)
page = browser.page()


def evaluate(expression):
    return browser.evaluate(page, expression)


def wait_in_page(condition, value="true"):
    return browser.wait_in_page(page, condition, value)


try:
    browser.send("Page.enable", session=page)
    browser.events.clear()
    browser.send("Page.navigate", {"url": first["page"]}, page)
    browser.wait_event("Page.loadEventFired")
    check("the page connects to the bridge with the one-time code from the fragment",
          wait_in_page("document.getElementById('status').textContent === 'Connected'"))
    check("the code has left the address bar", "#" not in evaluate("location.href"), evaluate("location.href"))
    check("the page shows the open model", wait_in_page(
        "document.getElementById('model').textContent === %s" % json.dumps("Z:" + str(model).replace("/", "\\"))))
    # When the page shows each new selection: its own clock, in ms since the epoch.
    evaluate("window.shown = []; new MutationObserver(() => window.shown.push([Date.now(),"
             " [...document.querySelectorAll('#selection li')].map(li => li.textContent)]))"
             ".observe(document.getElementById('selection'), {childList: true}); true")

    # The user selects in the stand-in; the page follows.
    latencies = []
    for round_ in range(args.rounds):
        guids = [WALL1, WALL2] if round_ % 2 == 0 else [DOOR1]
        viewer_command("select " + " ".join(guids))
        told, told_at = next_line(viewer_lines, event("selection", guids=guids))
        if not check("round %d: the stand-in tells the user's selection" % (round_ + 1), told):
            break
        seen = wait_in_page("window.shown.some(([, g]) => JSON.stringify(g) === %s)" % json.dumps(json.dumps(guids, separators=(",", ":"))),
                            "window.shown.find(([, g]) => JSON.stringify(g) === %s)[0]" % json.dumps(json.dumps(guids, separators=(",", ":"))))
        latencies.append(seen / 1000 - told_at)
        evaluate("window.shown = []; true")
    check("the page showed every selection the user made", len(latencies) == args.rounds, len(latencies))
    check("the page shows the first object's properties (Door 01's, from its IFC text)", wait_in_page(
        "[...document.querySelectorAll('#properties tr')].map(r => r.cells[0].textContent + '=' + r.cells[1]"
        ".textContent).join('|').startsWith('Reference=D-0001|IsExternal=true|')"))
    if latencies:
        print("       from the stand-in's selection to the page's: median %.0f ms, min %.0f ms, max %.0f ms "
              "over %d selections" % (1000 * statistics.median(latencies), 1000 * min(latencies),
                                      1000 * max(latencies), len(latencies)), flush=True)

    # The page selects: the plug-in reads GUID.fenwa at its poll and the viewer selects.
    evaluate("document.getElementById('guids').value = %s; document.getElementById('select-form').requestSubmit();"
             " true" % json.dumps(WALL2 + "  " + WALL1))
    check("the page's selection reaches the viewer, in its order",
          next_line(viewer_lines, event("selection", guids=[WALL2, WALL1]))[0])
    check("and the page shows it back", wait_in_page(
        "[...document.querySelectorAll('#selection li')].map(li => li.textContent).join(' ') === %s"
        % json.dumps(WALL2 + " " + WALL1)))
    # The page opens another model.
    windows_other = "Z:" + str(other).replace("/", "\\")
    evaluate("document.getElementById('path').value = %s; document.getElementById('open-form').requestSubmit(); true"
             % json.dumps(windows_other))
    check("the page's model is opened by the viewer", next_line(viewer_lines, event("load", path=windows_other))[0])
    # A model path the plug-in would not open is refused by the bridge, and the page says so.
    evaluate("document.getElementById('path').value = '\\\\\\\\.\\\\pipe\\\\x';"
             " document.getElementById('open-form').requestSubmit(); true")
    check("a device path from the page is refused and told",
          wait_in_page("document.getElementById('status').textContent.startsWith('path: only a file on a drive')"),
          evaluate("document.getElementById('status').textContent"))
    check("the page's text never shows the token", token not in evaluate("document.documentElement.outerHTML"))
except RuntimeError as error:   # a wait in the page that timed out, a browser gone
    check("the browser did what was asked", False, error)
finally:
    try:
        browser.send("Browser.close")
    except Exception:  # noqa: BLE001 - it may be gone already
        pass
    viewer_command("quit")
    check("the stand-in stops", next_line(viewer_lines, event("stopped"))[0])
    bridge.terminate()
    _, bridge_errors = bridge.communicate(timeout=60)
    check("the bridge's standard error never shows the token", token not in bridge_errors, bridge_errors)
finish()
