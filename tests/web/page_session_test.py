#!/usr/bin/env python3
"""The bridge's page in a real browser, natively (no viewer needed): the
token leaves no trace in the browser's profile, a refused session says so
on the page and in the client's error, and six connections of one page to
the bridge still leave room for a request.

The bridge runs with a token fixed in a file (a deployment's, which lives
long); headless Chromium (the system's) opens the page by the link the
bridge printed. Ordered by handshake: conditions the page is asked to wait
for; the profile is searched once the browser has closed.

usage: page_session_test.py --peer FENWA_PEER --temp DIR [--chromium PATH]
Ends with "N passed, N failed".
"""
import argparse
import json
import pathlib
import shutil
import sys

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
from chromium import Browser  # noqa: E402
from raw_http import Bridge  # noqa: E402

parser = argparse.ArgumentParser()
parser.add_argument("--peer", required=True)
parser.add_argument("--temp", required=True)
parser.add_argument("--chromium", default="/usr/bin/chromium")
args = parser.parse_args()
temp = pathlib.Path(args.temp)
shutil.rmtree(temp, ignore_errors=True)
folder = temp / "exchange"
folder.mkdir(parents=True)
(folder / "GUID.fenwa").write_bytes("2O2Fr$t4X7Zf8NOew3FLOH".encode("utf-16-le"))
passed, failed = 0, 0
TOKEN = "fixed-for-a-deployment-0123456789abcdefghijklmnop"


def check(what, ok, detail=""):
    global passed, failed
    passed, failed = passed + bool(ok), failed + (not ok)
    print(("  ok   " if ok else "  FAIL ") + what + ("" if ok else ": " + str(detail)[:1500]), flush=True)
    return ok


def found_in(profile, secret):
    """The files of the profile that hold `secret`, as ASCII or as UTF-16."""
    needles = (secret.encode(), secret.encode("utf-16-le"))
    return sorted(str(p.relative_to(profile)) for p in profile.rglob("*")
                  if p.is_file() and any(n in p.read_bytes() for n in needles))


def attempt(what, step):
    """step() in the page; a wait that timed out or a browser gone fails `what`."""
    try:
        return step()
    except RuntimeError as error:
        check(what, False, error)
        return None


def status_is(browser, page, condition):
    return browser.wait_in_page(page, "(s => %s)(document.getElementById('status').textContent)" % condition)


(temp / "token").write_text(TOKEN + "\n")
bridge = Bridge(args.peer, folder, "--token-file", str(temp / "token"))
# The link the bridge prints for its page; before it had one, the page took the token itself.
link = bridge.first.get("page", bridge.url + "#token=" + bridge.token)
code = link.partition("#code=")[2]

# 8. The token leaves no trace in the browser.
browser = Browser(args.chromium, temp / "profile-1", temp / "chromium-1.stderr")
try:
    page = browser.page()
    browser.send("Page.enable", session=page)
    browser.send("Page.navigate", {"url": link}, page)
    browser.wait_event("Page.loadEventFired")
    check("the page connects by the link the bridge printed",
          status_is(browser, page, "s === 'Connected'"))
    check("and shows the selection", browser.wait_in_page(
        page, "document.querySelector('#selection li')?.textContent === '2O2Fr$t4X7Zf8NOew3FLOH'"))
    check("the link has left the address bar", "#" not in browser.evaluate(page, "location.href"))
    # A reload keeps the tab's session: no new link is needed.
    browser.send("Page.reload", {}, page)
    browser.wait_event("Page.loadEventFired")
    check("a reload connects again without a new link", status_is(browser, page, "s === 'Connected'"))
except RuntimeError as error:
    check("the browser did what was asked", False, error)
finally:
    browser.close()
check("the browser's profile (history, sessions, ukm...) holds no trace of the token",
      not found_in(browser.profile, TOKEN), found_in(browser.profile, TOKEN))
if code:
    got = bridge.request("POST", "/v1/session", {"Content-Type": "application/json"},
                         json.dumps({"code": code}).encode(), bearer=False)[0]
    check("the code the profile may hold was used: it opens no session again (401)", got == 401, got)
else:
    check("the bridge prints a one-time link for its page", False, bridge.first)

# 9. A stale link: the page says the bridge refused it; the client's error is 401.
browser = Browser(args.chromium, temp / "profile-2", temp / "chromium-2.stderr")
try:
    page = browser.page()
    browser.send("Page.enable", session=page)
    browser.send("Page.navigate", {"url": bridge.url + "#code=" + (code or "stale")}, page)
    browser.wait_event("Page.loadEventFired")
    attempt("a used link: the page says the bridge refused it (401)", lambda: check(
        "a used link: the page says the bridge refused it (401)", status_is(browser, page, "s.includes('401')")))
    error = attempt("a wrong token: the client's error", lambda: browser.evaluate(page, """import('/fenwa-bridge.js')
    .then(({ connect }) => new Promise((done) => {
        const bridge = connect(location.origin + '/', 'wrong-token-0123456789abcdefghijklmn');
        bridge.on('error', (error) => { bridge.close(); done([error.status, error.message]); });
    }))"""))
    if error is not None:
        check("a wrong token: the client's error has status 401 and says why",
              error[0] == 401 and "token" in error[1], error)
    # Six connections of one page: one event stream, and room for a request.
    answered = attempt("six connect() in one page", lambda: browser.evaluate(page, """import('/fenwa-bridge.js')
    .then(async ({ connect }) => {
        const bridges = [...Array(6)].map(() => connect(location.origin + '/', %s));
        const opened = new Promise((done) => bridges[5].on('open', done));
        await Promise.race([opened, new Promise((done) => setTimeout(done, 60000))]);
        const answer = await Promise.race([bridges[0].select(['2O2Fr$t4X7Zf8NOew3FLOH']),
                                           new Promise((done) => setTimeout(() => done('no answer'), 60000))]);
        bridges.forEach((bridge) => bridge.close());
        return JSON.stringify(answer);
    })""" % json.dumps(TOKEN)))
    if answered is not None:
        check("six connect() in one page: select() is still answered", "written" in answered, answered)
    failure = attempt("select() of a string", lambda: browser.evaluate(page, """import('/fenwa-bridge.js')
    .then(({ connect }) => {
        const bridge = connect(location.origin + '/', 'x');
        try {
            return bridge.select('2O2Fr$t4X7Zf8NOew3FLOH').then(() => 'resolved', (error) => error.name)
                .finally(() => bridge.close());
        } catch (error) {
            bridge.close();
            return 'thrown';
        }
    })"""))
    if failure is not None:
        check("select() of a string rejects with a TypeError, never throws", failure == "TypeError", failure)
except RuntimeError as error:
    check("the browser did what was asked", False, error)
finally:
    browser.close()

code_, errors = bridge.stop()
check("the bridge's standard error never shows the token", TOKEN not in errors, errors)
print("%d passed, %d failed" % (passed, failed))
sys.exit(1 if failed else 0)
