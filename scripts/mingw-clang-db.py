#!/usr/bin/env python3
"""usage: scripts/mingw-clang-db.py WIN64_BUILD OUT_DIR SOURCE...

Writes OUT_DIR/compile_commands.json for clang-tidy: the win64 tree's
commands for the SOURCE files (given from the repository root), as clang
compiles them for the same target. The tree is built by mingw-w64's GCC,
which clang stands in for with --target=x86_64-w64-mingw32; clang finds the
mingw-w64 headers but not that GCC's C++ library, whose folders are asked of
the compiler; the one GCC option clang does not know is left out.
"""
import json
import pathlib
import shlex
import subprocess
import sys

GCC_ONLY = {"-fno-keep-inline-dllexport"}


def cxx_library_folders(compiler):
    """The C++ library's folders in the compiler's own <...> search list, as `-E -v` prints it."""
    shown = subprocess.run([compiler, "-xc++", "-std=c++20", "-E", "-v", "-"], input="", capture_output=True,
                           text=True, check=True).stderr.splitlines()
    start = shown.index("#include <...> search starts here:") + 1
    end = shown.index("End of search list.")
    return [str(pathlib.Path(line.strip()).resolve()) for line in shown[start:end] if "/c++" in line]


def main():
    if len(sys.argv) < 4:
        sys.exit(__doc__)
    build, out, sources = pathlib.Path(sys.argv[1]), pathlib.Path(sys.argv[2]), sys.argv[3:]
    root = pathlib.Path(__file__).resolve().parent.parent
    wanted = {str((root / source).resolve()) for source in sources}
    commands = [c for c in json.loads((build / "compile_commands.json").read_text())
                if str(pathlib.Path(c["file"]).resolve()) in wanted]
    missing = wanted - {str(pathlib.Path(c["file"]).resolve()) for c in commands}
    if missing:
        sys.exit("mingw-clang-db: not compiled in %s: %s" % (build, ", ".join(sorted(missing))))
    folders = cxx_library_folders(shlex.split(commands[0]["command"])[0])
    system = [arg for folder in folders for arg in ("-isystem", folder)]
    entries = []
    for command in commands:
        args = shlex.split(command["command"])
        entries.append({"directory": command["directory"], "file": command["file"],
                        "arguments": ["clang++", "--target=x86_64-w64-mingw32", "-nostdinc++", *system,
                                      *(arg for arg in args[1:] if arg not in GCC_ONLY)]})
    out.mkdir(parents=True, exist_ok=True)
    (out / "compile_commands.json").write_text(json.dumps(entries, indent=1))


if __name__ == "__main__":
    main()
