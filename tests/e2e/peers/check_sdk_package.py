#!/usr/bin/env python3
"""The integrators' kit as an integrator gets it: scripts/package-sdk.sh
writes the zip, and what is unzipped works on its own: the Python package
reads the kit's conformance cases, the C++ header compiles, the C# DLL loads
under mono, fenwa-peer.exe runs under Wine."""
import argparse
import json
import os
import pathlib
import re
import shutil
import subprocess
import sys
import zipfile

parser = argparse.ArgumentParser()
for option in ("--repo", "--win64", "--peers", "--temp", "--mcs", "--mono", "--wine"):
    parser.add_argument(option, required=True)
args = parser.parse_args()
repo, temp = pathlib.Path(args.repo), pathlib.Path(args.temp)
version = (repo / "VERSION").read_text().split()[0]
shutil.rmtree(temp, ignore_errors=True)
temp.mkdir(parents=True)
passed, failed = 0, 0


def check(what, ok, detail=""):
    global passed, failed
    passed, failed = passed + bool(ok), failed + (not ok)
    print(("  ok   " if ok else "  FAIL ") + what + ("" if ok else ": " + str(detail)))


env = dict(os.environ, FENWA_WIN64_DIR=args.win64, FENWA_PEERS_DIR=args.peers, FENWA_DIST_DIR=str(temp / "dist"))
subprocess.run([str(repo / "scripts" / "package-sdk.sh")], check=True, env=env)
zip_path = temp / "dist" / ("fenwa-%s-sdk.zip" % version)
with zipfile.ZipFile(zip_path) as kit_zip:
    names = set(kit_zip.namelist())
    kit_zip.extractall(temp / "unzipped")
kit = temp / "unzipped" / ("fenwa-%s-sdk" % version)
for name in ["README.md", "docs/protocol.md", "docs/exchange-sequence.svg", "cpp/fenwa_exchange.h",
             "cpp/fenwa_utf8.h",
             "tools/fenwa-peer.exe", "python/pyproject.toml", "python/fenwa_exchange/__init__.py",
             "python/build_backend/fenwa_build.py", "dotnet/Fenwa.Exchange.dll", "dotnet/Fenwa.Exchange.xml",
             "dotnet/Fenwa.Exchange/Exchange.cs", "dotnet/Fenwa.Exchange/Fenwa.Exchange.csproj",
             "conformance/README.md", "conformance/cases/props-worked-example.bytes",
             "js/package.json", "js/src/index.js", "js/src/bridge-client.js", "js/index.d.ts", "js/bridge.d.ts",
             "js/LICENSE", "js/test/conformance.test.js",
             "web/index.html", "web/page.js"]:
    check("the kit holds " + name, "fenwa-%s-sdk/%s" % (version, name) in names)
check("no tests, caches or build files in the kit",
      not any("__pycache__" in n or "/tests/" in n or n.endswith((".in", ".pyc")) for n in names))

# Python: the kit's own package against the kit's own cases.
program = ("import json, pathlib, sys, fenwa_exchange as fx\n"
           "bad = 0\n"
           "for case in sorted(pathlib.Path(sys.argv[1]).glob('*.bytes')):\n"
           "    want = json.loads(case.with_suffix('.json').read_text())\n"
           "    text = fx.decode(case.read_bytes())\n"
           "    bad += text != want['text'] or fx.selection_from_text(text) != want['selection']\n"
           "print(bad)\n")
shown = subprocess.run([sys.executable, "-c", program, str(kit / "conformance" / "cases")], capture_output=True,
                       text=True, env=dict(os.environ, PYTHONPATH=str(kit / "python"), PYTHONDONTWRITEBYTECODE="1"))
check("the Python package decodes the kit's cases", shown.stdout.strip() == "0", shown.stdout + shown.stderr)

# C++: the library compiles from the kit's folder alone, found by a relative
# include from elsewhere, and its UTF-8 conversion (the codec beside it) runs.
source = temp / "uses_header.cpp"
source.write_text(r"""#include <cstdio>
#include <string_view>
#include "cpp/fenwa_exchange.h"
int main() {
    // "A" and an unpaired high surrogate, UTF-16LE as an exchange file holds them.
    const std::u16string text = fenwa_exchange::decode(std::string_view("A\0\x3D\xD8", 4));
    std::puts(fenwa_exchange::utf16_to_utf8(text).c_str());
}
""")
built = subprocess.run(["c++", "-std=c++20", "-I", str(kit), "-o", str(temp / "uses_header"), str(source)],
                       capture_output=True, text=True)
check("the C++ header compiles from the kit alone", built.returncode == 0, built.stderr)
if built.returncode == 0:
    ran = subprocess.run([str(temp / "uses_header")], capture_output=True)
    check("the C++ header converts to UTF-8 (an unpaired surrogate as U+FFFD)",
          ran.stdout == b"A\xef\xbf\xbd\n", ran.stdout + ran.stderr)

# C#: a program built against the kit's DLL runs under mono.
program = temp / "UsesDll.cs"
program.write_text('class P { static int Main() { System.Console.WriteLine(Fenwa.Codec.Decode(new byte[] { 0xFF, 0xFE, 0x41, 0, 0, 0, 0x42, 0 })); return 0; } }\n')
shutil.copy(kit / "dotnet" / "Fenwa.Exchange.dll", temp)
subprocess.run([args.mcs, "-nologo", "-out:" + str(temp / "UsesDll.exe"), "-r:" + str(temp / "Fenwa.Exchange.dll"),
                str(program)], check=True)
ran = subprocess.run([args.mono, str(temp / "UsesDll.exe")], capture_output=True, text=True)
check("the C# DLL works from a program built against it", ran.stdout == "A\n", ran.stdout + ran.stderr)

# JavaScript: the package's own tests, with the kit's cases beside it (npm test).
node = shutil.which("node")
if node:
    env = {k: v for k, v in os.environ.items() if k not in ("FENWA_CONFORMANCE_CASES", "NODE_TEST_CONTEXT")}
    ran = subprocess.run([node, "--test", "test/"], cwd=kit / "js", capture_output=True, text=True,
                         env=dict(env, FENWA_PACKED="1"))
    check("the JavaScript package's tests pass in the kit, on the kit's cases",
          ran.returncode == 0 and re.search(r"^ok \d+ - the conformance cases are there$", ran.stdout, re.M),
          ran.stdout[-1500:] + ran.stderr)
else:
    check("Node.js is there for the JavaScript package's tests", False)

# fenwa-peer.exe runs and says its version.
peer = subprocess.run([args.wine, str(kit / "tools" / "fenwa-peer.exe"), "--version"], capture_output=True, text=True,
                      env={"WINEPREFIX": str(repo / "build" / "wine"), **os.environ, "WINEDEBUG": "-all"})
check("fenwa-peer.exe --version", peer.stdout.strip() == "fenwa-peer " + version, peer.stdout + peer.stderr)

print("%d passed, %d failed" % (passed, failed))
sys.exit(1 if failed else 0)
