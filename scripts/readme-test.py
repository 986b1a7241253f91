#!/usr/bin/env python3
"""Runs the commands and scenarios of README.md and of the tool guides as
written, from the repository root, the way a newcomer copies them: every
```sh block in turn, each block in one bash (so an `export` holds for the
rest of its block), stopping at the first command that fails; and every
```scn block, a scenario, in the viewer simulator under Wine, with the
models folder that the README's commands before it fill (build/models).

A `make` command runs for real when its targets are quick and change nothing
that running tests use (help, package); of the others (demo, test, build,
deps...) only the targets are checked: each must be one that `make help`
lists. Likewise `cmake --preset P` and `cmake --build --preset P` only check
that P is a preset. A block fails when a command fails or when it prints more
than 100 lines: the README's commands must not bury the reader.

usage: scripts/readme-test.py [README...]    exit 1 when a block fails
(default: README.md, tools/viewer-sim/README.md)
"""
import pathlib
import shlex
import subprocess
import sys
import tempfile

RUN_FOR_REAL = {"help", "package"}
MAX_LINES = 100
GUIDES = ["README.md", "tools/viewer-sim/README.md"]
SAMPLES = "../shared/ifc-samples"


def blocks_of(readme, language):
    """The ```LANGUAGE blocks, each a list of lines; for sh, continuation
    lines joined and blank lines left out."""
    blocks, block = [], None
    for line in readme.splitlines():
        if block is None:
            if line.strip() == "```" + language:
                block = []
        elif line.strip() == "```":
            blocks.append(block)
            block = None
        elif language != "sh":
            block.append(line)
        elif block and block[-1].endswith("\\"):
            block[-1] = block[-1][:-1] + " " + line.strip()
        elif line.strip():
            block.append(line.strip())
    return blocks


def checked_only(words):
    """The shell command that checks a make or cmake command's targets or
    presets instead of running it; None when it runs for real."""
    if words[0] == "make" and not set(words[1:]) <= RUN_FOR_REAL:
        return " && ".join(f"make help | grep '^  make {target} ' >/dev/null" for target in words[1:])
    if words[0] == "cmake" and "--preset" in words:
        preset = words[words.index("--preset") + 1]
        kind = "build" if "--build" in words else "configure"
        return f"cmake --list-presets={kind} | grep -q '\"{preset}\"'"
    return None


def as_script(commands):
    lines = []
    for command in commands:
        lines.append("echo " + shlex.quote("+ " + command))
        parts = []
        for part in command.split(" && "):
            words = shlex.split(part, comments=True)
            parts.append((checked_only(words) if words else None) or part)
        lines.append(" && ".join(parts))
    return "\n".join(lines)


def run_scenario(root, lines):
    """A ```scn block in viewer-sim.exe under Wine; its output."""
    with tempfile.NamedTemporaryFile("w", suffix=".scn", dir=root / "build", delete=False) as script:
        script.write("\n".join(lines) + "\n")
    try:
        return subprocess.run(
            ["bash", "-c", 'WINEPREFIX="$PWD/build/wine" WINEDEBUG=-all /usr/lib/wine/wine64 build/win64/viewer-sim.exe '
             '--models "$PWD/build/models" --quiet "$0"', script.name],
            cwd=root, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, errors="replace")
    finally:
        pathlib.Path(script.name).unlink()


def main():
    root = pathlib.Path(__file__).resolve().parent.parent
    guides = [pathlib.Path(arg) for arg in sys.argv[1:]] or [root / guide for guide in GUIDES]
    failures = total = 0
    for guide in guides:
        text = guide.read_text(encoding="utf-8")
        shown = guide.relative_to(root) if guide.is_relative_to(root) else guide
        runs = [(f"block {n}: {c[0]}" + (" ..." if len(c) > 1 else ""), c,
                 lambda c=c: subprocess.run(["bash", "-e", "-o", "pipefail", "-c", as_script(c)], cwd=root,
                                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                                            errors="replace"))
                for n, c in enumerate(blocks_of(text, "sh"), 1)]
        runs += [(f"scenario {n}: {c[0].strip()}", c, lambda c=c: run_scenario(root, c))
                 for n, c in enumerate(blocks_of(text, "scn"), 1)]
        if not runs:
            print(f"FAIL no ```sh or ```scn block in {shown}")
            failures += 1
        for title, lines, run in runs:
            total += 1
            # The public samples are beside the checkout on the project's machines only.
            if any(SAMPLES in line for line in lines) and not (root / SAMPLES).is_dir():
                print(f"skip {shown} {title}: the samples folder {SAMPLES} is absent")
                continue
            result = run()
            output = result.stdout.splitlines()
            printed = [line for line in output if not line.startswith("+ ")]
            title = f"{shown} {title}"
            if result.returncode != 0:
                failures += 1
                print(f"FAIL {title}: exit {result.returncode}")
                print("\n".join("     " + line for line in output[-30:]))
            elif len(printed) > MAX_LINES:
                failures += 1
                print(f"FAIL {title}: {len(printed)} lines of output (at most {MAX_LINES})")
            else:
                print(f"ok   {title} ({len(printed)} lines of output)")
    print(f"README commands: {total - failures} of {total} blocks ran as written")
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
