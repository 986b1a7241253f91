#!/usr/bin/env python3
"""The stand-in viewer of the integrators' kit, used as an integrator uses it:
scripts/package-sdk.sh writes the kit, which is unzipped into a folder with a
blank and a non-ASCII letter in its name. With nothing but what the kit holds
(and Wine from the system) the test follows stand-in/README.md: it runs the
README's commands as written, making a fresh Wine prefix and starting the
stand-in, and drives the stand-in with the kit's Python package and with
commands on its standard input, until `quit`. Then what a newcomer runs into:
options the stand-in refuses, and a prefix without the null graphics driver,
where the stand-in's error line says what to do, and doing it mends it.

Every wait is on a JSON line of the stand-in or on a file the plug-in writes;
the timeouts only bound a failure.

usage: kit_test.py --repo DIR --win64 DIR --peers DIR --linux DIR --temp DIR
"""
import argparse
import json
import os
import pathlib
import queue
import re
import shutil
import subprocess
import sys
import threading
import time
import zipfile

TIMEOUT = 120   # seconds; only a failure waits this long

# Objects of the kit's model (ifc-gen --objects 24 --seed 1), from its text.
WALL1, WALL2, WALL3 = "1jvoaUggFGXPRNKswdHT$_", "2eRKD5D$YYEg5VDsqhxqZP", "2BS$tRpcI__WlyecvCNxTw"
DOOR1 = "2_J8s1Hi3GguFcR785rgzu"
# Wall 01's property set, as its IFC text states it (#38 to #44).
WALL1_PROPERTIES = [
    ("Reference", "W-0001"),
    ("IsExternal", "false;"),
    ("ThermalTransmittance", "1.73"),
    ("Layers", "4"),
    ("Location", "Gescho\u00df 01 Ost"),
    ("Note", "Plan C:\\Fenwa\\Walls\nO'Neill's revision 2"),
    ("Checked", "false;"),
]

parser = argparse.ArgumentParser()
for option in ("--repo", "--win64", "--peers", "--linux", "--temp"):
    parser.add_argument(option, required=True)
args = parser.parse_args()
repo, temp = pathlib.Path(args.repo), pathlib.Path(args.temp)
version = (repo / "VERSION").read_text().split()[0]
passed, failed = 0, 0


def check(what, ok, detail=""):
    global passed, failed
    passed, failed = passed + bool(ok), failed + (not ok)
    print(("  ok   " if ok else "  FAIL ") + what + ("" if ok else ": " + str(detail)), flush=True)
    return ok


def finish():
    print("%d passed, %d failed" % (passed, failed))
    sys.exit(1 if failed else 0)


def windows_path(path):
    """The path as the plug-in under Wine sees it: drive Z:."""
    return "Z:" + str(path).replace("/", "\\")


def prefix_processes(prefix):
    """The command lines of the processes running for this Wine prefix (its
    server and the Windows programs it started, all of which carry WINEPREFIX)."""
    wanted = b"WINEPREFIX=" + bytes(prefix)
    found = []
    for entry in pathlib.Path("/proc").iterdir():
        try:
            if entry.name.isdigit() and wanted in (entry / "environ").read_bytes().split(b"\0"):
                found.append((entry / "cmdline").read_bytes().rstrip(b"\0").replace(b"\0", b" ").decode(errors="replace"))
        except OSError:
            pass   # ended meanwhile, or not ours to read
    return found


def only_json_line(output):
    """The one JSON object of a stand-in that printed one line, else None."""
    lines = output.splitlines()
    try:
        return json.loads(lines[0]) if len(lines) == 1 else None
    except ValueError:
        return None


# --- the kit ------------------------------------------------------------------
shutil.rmtree(temp, ignore_errors=True)
temp.mkdir(parents=True)
env = dict(os.environ, FENWA_WIN64_DIR=args.win64, FENWA_PEERS_DIR=args.peers, FENWA_LINUX_DIR=args.linux,
           FENWA_DIST_DIR=str(temp / "dist"))
subprocess.run([str(repo / "scripts" / "package-sdk.sh")], check=True, env=env)
unpacked = temp / "Pr\u00fcf kit"
kit_zip = temp / "dist" / ("fenwa-%s-sdk.zip" % version)
with zipfile.ZipFile(kit_zip) as listing:
    names = set(listing.namelist())
subprocess.run(["unzip", "-q", str(kit_zip), "-d", str(unpacked)], check=True)
kit = unpacked / ("fenwa-%s-sdk" % version)

stand_in = ["stand-in/README.md", "stand-in/viewer-sim.exe", "stand-in/models/house.ifc",
            "stand-in/plugins_x64/fenwa.dll", "stand-in/plugins/fenwa_data/lang.en",
            "stand-in/plugins/fenwa_data/btn_on.png", "tools/fenwa-peer", "tools/fenwa-peer.exe"]
if not all([check("the kit holds " + name, "fenwa-%s-sdk/%s" % (version, name) in names) for name in stand_in]):
    finish()
plug_in = sorted(n.split("/stand-in/", 1)[1] for n in names if "/stand-in/plugins" in n)
check("stand-in/ lays out the plug-in as the viewer's folder: plugins_x64/fenwa.dll, plugins/fenwa_data/ "
      "(8 language files, 4 images)", len(plug_in) == 13 and "plugins_x64/fenwa.dll" in plug_in, plug_in)
check("the stand-in's fenwa.dll is the built one",
      (kit / "stand-in/plugins_x64/fenwa.dll").read_bytes() == (pathlib.Path(args.win64) / "fenwa.dll").read_bytes())
readme = (kit / "stand-in" / "README.md").read_text(encoding="utf-8")
repository = r"\b(build|tests|scripts|peers|bridge|platform)/\S*|tools/(viewer-sim|ifc)\S*|\bmake (demo|test|package|linux|win64|native|peers)\b"
check("stand-in/README.md names no path or make target of the repository", not re.search(repository, readme),
      [m.group(0) for m in re.finditer(repository, readme)])


def sections(path):
    """The section names of an ELF file (readelf) or a PE file (objdump)."""
    elf = path.read_bytes()[:4] == b"\x7fELF"
    tool = ["readelf", "-S", "-W"] if elf else ["x86_64-w64-mingw32-objdump", "-h"]
    shown = subprocess.run(tool + [str(path)], capture_output=True, text=True, check=True).stdout
    return set(re.findall(r"\s(\.[\w.$]+)", shown))


linux_peer, windows_peer = kit / "tools" / "fenwa-peer", kit / "tools" / "fenwa-peer.exe"
if not check("tools/fenwa-peer, unzipped, can be run", os.access(linux_peer, os.X_OK)):
    finish()
check("tools/fenwa-peer is a Linux x86-64 program", linux_peer.read_bytes()[:4] == b"\x7fELF")
check("tools/fenwa-peer is stripped (no .symtab, no .debug_*)",
      not any(s == ".symtab" or s.startswith(".debug") for s in sections(linux_peer)), sections(linux_peer))
interpreter = subprocess.run(["readelf", "-l", "-W", str(linux_peer)], capture_output=True, text=True).stdout
check("tools/fenwa-peer is linked statically (runs on any x86-64 Linux)", "INTERP" not in interpreter)
shown = subprocess.run([str(linux_peer), "--version"], capture_output=True, text=True)
check("tools/fenwa-peer --version", shown.stdout.strip() == "fenwa-peer " + version, shown.stdout + shown.stderr)
for program in (windows_peer, kit / "stand-in" / "viewer-sim.exe"):
    symbols = subprocess.run(["x86_64-w64-mingw32-objdump", "-t", str(program)], capture_output=True, text=True)
    check(program.name + " is stripped (no symbols, no .debug_*)",
          not any(s.startswith(".debug") for s in sections(program)) and "no symbols" in symbols.stdout,
          sorted(sections(program)))
for program in (linux_peer, windows_peer, kit / "stand-in" / "viewer-sim.exe"):
    print("       %s: %d bytes" % (program.relative_to(kit), program.stat().st_size))

# --- the README's commands: a fresh Wine prefix, then the stand-in ---------------
blocks = re.findall(r"```sh\n(.*?)```", readme, re.S)
if not check("stand-in/README.md has the two Linux blocks (the prefix, the start)", len(blocks) == 2, blocks):
    finish()
home = temp / "home"
home.mkdir()
readme_env = {k: v for k, v in os.environ.items() if not k.startswith("WINE")}
readme_env.update(HOME=str(home))
# Its output goes to a file as to a terminal: Wine's server and the programs it
# starts would hold a pipe open, and waiting for the pipe's end would wait for them.
with open(temp / "prefix-block.log", "w+") as output:
    made = subprocess.run(["bash", "-e", "-c", blocks[0]], cwd=kit, env=readme_env, stdout=output,
                          stderr=subprocess.STDOUT)
    output.seek(0)
    if not check("the README's prefix block runs as written", made.returncode == 0, output.read()):
        finish()
prefix = home / ".wine-fenwa"
# Wine takes the graphics driver when its server starts: a stand-in started
# while the server that made the prefix still runs finds no driver.
still_running = prefix_processes(prefix)
check("the README's prefix block ends once Wine has stopped (the null driver holds at the next start)",
      not still_running, still_running)
drivers = subprocess.run(["/usr/lib/wine/wine64", "reg", "query", r"HKCU\Software\Wine\Drivers", "/v", "Graphics"],
                         env=dict(readme_env, WINEPREFIX=str(prefix), WINEDEBUG="-all"), capture_output=True, text=True)
check("the prefix uses the null graphics driver", re.search(r"Graphics\s+REG_SZ\s+null", drivers.stdout),
      drivers.stdout + drivers.stderr)

exchange = kit / "exchange"
errors_log = open(temp / "stand-in.stderr", "w")
viewer = subprocess.Popen(["bash", "-e", "-c", blocks[1]], cwd=kit, env=readme_env, stdin=subprocess.PIPE,
                          stdout=subprocess.PIPE, stderr=errors_log)
lines = queue.Queue()
told = []   # every line, for the report of a failure


def read_lines():
    for raw in viewer.stdout:
        lines.put(raw)
    lines.put(None)


threading.Thread(target=read_lines, daemon=True).start()


def next_line(what, wanted):
    """The next JSON line for which wanted(line) holds; lines that do not
    match are passed over, but an unasked-for error line fails at once."""
    deadline = time.monotonic() + TIMEOUT
    while True:
        try:
            raw = lines.get(timeout=max(0.0, deadline - time.monotonic()))
        except queue.Empty:
            check(what, False, "no such line within %d s; the lines: %s" % (TIMEOUT, told))
            return None
        if raw is None:
            check(what, False, "the stand-in ended (exit %s); the lines: %s" % (viewer.wait(), told))
            return None
        told.append(raw.decode("ascii", "replace").rstrip("\n"))
        try:
            line = json.loads(raw)
        except ValueError as error:
            check(what, False, "not a JSON line: %r (%s)" % (raw, error))
            return None
        if not raw.isascii() or not raw.endswith(b"}\n"):
            check("each line is one ASCII JSON object ending in LF", False, raw)
        if wanted(line):
            check(what, True)
            return line
        if "error" in line:
            check(what, False, "an error line: %s" % line)
            return None


def command(text):
    viewer.stdin.write((text + "\n").encode("utf-8"))
    viewer.stdin.flush()


def event(kind, **fields):
    return lambda line: line.get("event") == kind and all(line.get(k) == v for k, v in fields.items())


def stop_all():
    if viewer.poll() is None:
        viewer.kill()
    subprocess.run(["/usr/lib/wine/wineserver", "-k"], env=dict(os.environ, WINEPREFIX=str(prefix)))


try:
    # The kit's own Python package, not the repository's.
    sys.path.insert(0, str(kit / "python"))
    import fenwa_exchange as fx
    check("the kit's Python package is the one in use", pathlib.Path(fx.__file__).is_relative_to(kit))

    model = kit / "stand-in" / "models" / "house.ifc"
    ready = next_line("ready, once the exchange is on", event("ready"))
    if ready is None:
        finish()
    check("ready names the exchange folder as the plug-in sees it (Z:, non-ASCII, blank)",
          ready.get("exchange") == windows_path(exchange), ready)
    check("ready names the plug-in where the viewer keeps it",
          ready.get("plugin") == windows_path(kit / "stand-in" / "plugins_x64" / "fenwa.dll"), ready)
    load = next_line("the model of --open is loaded", event("load", path=windows_path(model)))
    check("the plug-in wrote the model's path into File.fenwa", fx.read_model(exchange) == windows_path(model),
          fx.read_model(exchange))

    # The application selects two walls: the plug-in answers at its poll.
    check("write_selection of two walls: an answer is due", fx.write_selection(exchange, [WALL1, WALL2]))
    check("wait_for_answer: the plug-in answered", fx.wait_for_answer(exchange, timeout=TIMEOUT))
    next_line("the viewer selected the two walls", event("selection", guids=[WALL1, WALL2]))
    check("Properties.fenwa holds Wall 01's properties", fx.read_properties(exchange) == WALL1_PROPERTIES,
          fx.read_properties(exchange))

    # The user selects a wall: the plug-in writes GUID.fenwa, which the Linux peer reads.
    # The first command comes behind a UTF-8 byte-order mark, as PowerShell's pipes send it.
    viewer.stdin.write(b"\xef\xbb\xbf")
    command("select " + WALL3)
    next_line("select, the first command, behind a byte-order mark: the user's selection is told",
              event("selection", guids=[WALL3]))
    shown = subprocess.run([str(linux_peer), "--dir", str(exchange), "selection", "--json"], capture_output=True,
                           text=True)
    check("the Linux fenwa-peer reads the user's selection from GUID.fenwa", shown.stdout.strip() == json.dumps([WALL3]),
          shown.stdout + shown.stderr)
    check("Properties.fenwa now describes Wall 03", ("Reference", "W-0003") in (fx.read_properties(exchange) or []))

    # The application opens another model (the kit's one under a non-ASCII name):
    # the viewer loads it and selects Wall 03 there again, from GUID.fenwa.
    other = kit / "exchange models" / "Mod\u00e8le \u00fc.ifc"
    other.parent.mkdir()
    shutil.copy(model, other)
    fx.write_model(exchange, windows_path(other))
    next_line("a model written into File.fenwa is loaded (its non-ASCII path told exactly)",
              event("load", path=windows_path(other)))
    next_line("the new model's selection follows GUID.fenwa", event("selection", guids=[WALL3]))

    # A path the viewer cannot open.
    fx.write_model(exchange, windows_path(kit / "no such model.ifc"))
    failed_load = next_line("a model that cannot be opened is told",
                            event("load-failed", path=windows_path(kit / "no such model.ifc")))
    check("with the reason", failed_load and failed_load.get("reason") == "no such file", failed_load)

    # The user opens the first model again, by its Linux path.
    command("open " + str(model))
    next_line("open: the user's model is loaded", event("load", path=windows_path(model)))
    check("the plug-in wrote the user's model into File.fenwa", fx.read_model(exchange) == windows_path(model))

    # Exchange off: the user's selection writes nothing; message 1025 still works.
    command("exchange off")
    next_line("exchange off is told", event("exchange", on=False))
    command("select " + WALL1)
    next_line("the user selects Wall 01", event("selection", guids=[WALL1]))
    check("with the exchange off GUID.fenwa is not written", fx.read_selection(exchange) == [WALL3],
          fx.read_selection(exchange))
    fx.write_selection(exchange, [DOOR1])
    command("poke")
    next_line("poke: the plug-in read GUID.fenwa at once, the exchange off", event("selection", guids=[DOOR1]))
    next_line("poke is answered after what the poll did", event("poke"))
    command("exchange on")
    next_line("exchange on is told", event("exchange", on=True))

    # One line read in many pieces: a select of 200,000 GUIDs (4.6 MB).
    command("select " + " ".join([WALL1, WALL2] * 100000))
    next_line("a select of 200,000 GUIDs on one line selects the two walls", event("selection", guids=[WALL1, WALL2]))

    # Commands the stand-in does not know, or the viewer refuses: an error line
    # with the error and the command as typed, whole (UTF-8 in, JSON out), and it goes on.
    known = " (select, open, exchange, poke, quit)"
    refused = [
        ("an unknown command", "frobnicate now", "unknown command: frobnicate" + known),
        ("a GUID the model lacks", "select NoSuchObject\u00dc", "no object NoSuchObject\u00dc in the open model"),
        ("a GUID with a NUL", "select " + WALL1 + "\0X", "no object " + WALL1 + "\0X in the open model"),
        ("an unknown command with a NUL", "frob\0nicate now", "unknown command: frob\0nicate" + known),
        ("a model path with a NUL (Windows would open the file up to it)", "open " + str(model) + "\0.txt",
         "open: a path holds no NUL character"),
    ]
    for what, typed, text in refused:
        command(typed)
        error = next_line(what + " gives an error line", lambda line: "error" in line)
        check(what + ": the error and the command, whole", error == {"error": text, "command": typed}, error)
    command("select")
    next_line("it goes on: select without GUIDs clears the selection", event("selection", guids=[]))

    command("quit")
    next_line("quit: stopped, once the plug-in is unloaded", event("stopped"))
    try:
        code = viewer.wait(timeout=TIMEOUT)
    except subprocess.TimeoutExpired:
        code = "still running"
    check("the stand-in exits with 0 after quit", code == 0, code)

    # The README's Python example, as written, against a stand-in of its own.
    example = re.findall(r"```python\n(.*?)```", readme, re.S)
    if check("stand-in/README.md has one Python example", len(example) == 1, len(example)):
        try:
            ran = subprocess.run([sys.executable, "-c", example[0]], cwd=kit, capture_output=True, text=True,
                                 timeout=TIMEOUT, env=dict(readme_env, WINEPREFIX=str(prefix), WINEDEBUG="-all",
                                                           PYTHONPATH=str(kit / "python"), PYTHONDONTWRITEBYTECODE="1"))
            check("the README's Python example runs and prints Wall 01's properties",
                  ran.returncode == 0 and "W-0001" in ran.stdout, ran.stdout + ran.stderr)
        except subprocess.TimeoutExpired as timeout:
            check("the README's Python example runs", False, timeout)

    # Options the stand-in refuses: one error line saying why, exit code 2.
    wine_env = dict(readme_env, WINEPREFIX=str(prefix), WINEDEBUG="-all")
    for what, folder, problem in [("--exchange naming a file", kit / "stand-in" / "README.md", "is a file, not a folder"),
                                  ("--exchange naming nothing", kit / "no such folder", "does not exist")]:
        ran = subprocess.run(["/usr/lib/wine/wine64", "stand-in/viewer-sim.exe", "--serve", "--exchange", str(folder)],
                             cwd=kit, env=wine_env, stdin=subprocess.DEVNULL, capture_output=True, timeout=TIMEOUT)
        told_error = only_json_line(ran.stdout)
        check(what + ": exit code 2, an error line saying why",
              ran.returncode == 2 and told_error == {"error": "the exchange folder %s %s" % (windows_path(folder), problem)},
              (ran.returncode, ran.stdout, ran.stderr[-2000:]))

    # The prefix without the null driver, and no display: the stand-in cannot
    # start, and its error line says why and what to do.
    no_display = {k: v for k, v in readme_env.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    subprocess.run(["/usr/lib/wine/wine64", "reg", "delete", r"HKCU\Software\Wine\Drivers", "/v", "Graphics", "/f"],
                   env=dict(no_display, WINEPREFIX=str(prefix), WINEDEBUG="-all"), capture_output=True, check=True)
    subprocess.run(["/usr/lib/wine/wineserver", "-w"], env=dict(no_display, WINEPREFIX=str(prefix)), check=True)
    ran = subprocess.run(["bash", "-e", "-c", blocks[1]], cwd=kit, env=no_display, stdin=subprocess.DEVNULL,
                         capture_output=True, timeout=TIMEOUT)
    told_error = (only_json_line(ran.stdout) or {}).get("error", "")
    check("without the null driver: exit code 1, an error line: the plug-in could not make its window",
          ran.returncode == 1 and told_error.startswith("the plug-in could not make its window (Tfrm_fenwa), so it "
                                                        "cannot switch the exchange on."), (ran.returncode, ran.stdout))
    advice = re.findall(r"`([^`]*)`", told_error)
    wanted_advice = ["WINEPREFIX='%s' /usr/lib/wine/wine64 reg add 'HKCU\\Software\\Wine\\Drivers' /v Graphics /d null /f"
                     % prefix, "WINEPREFIX='%s' /usr/lib/wine/wineserver -w" % prefix]
    check("which says what to do, for this Wine and this prefix: the null driver, then wait for Wine's server to stop",
          advice == wanted_advice, told_error)
    # Done as it says, in a shell without the README's variables: the stand-in starts.
    followed = [subprocess.run(["bash", "-e", "-c", line], env=no_display, capture_output=True, text=True)
                for line in advice]
    ran = subprocess.run(["bash", "-e", "-c", blocks[1]], cwd=kit, env=no_display, input=b"quit\n",
                         capture_output=True, timeout=TIMEOUT)
    check("done as the error line says, the stand-in starts",
          all(step.returncode == 0 for step in followed) and ran.returncode == 0 and b'{"event":"ready"' in ran.stdout,
          ([(step.returncode, step.stdout, step.stderr) for step in followed], ran.returncode, ran.stdout))
finally:
    stop_all()
    errors_log.close()

print("the stand-in's lines:")
for line in told:
    print("       " + line)
finish()
