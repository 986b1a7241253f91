#!/usr/bin/env python3
"""Runs the commands of README.md as written, from the repository root, the
way a newcomer copies them: every ```sh block in turn, each block in one bash
(so an `export` holds for the rest of its block), stopping at the first
command that fails.

A `make` command runs for real when its targets are quick and change nothing
that running tests use (help, package); of the others (demo, test, build,
deps...) only the targets are checked: each must be one that `make help`
lists. A block fails when a command fails or when it prints more than 100
lines: the README's commands must not bury the reader.

usage: scripts/readme-test.py [README]    exit 1 when a block fails
"""
import pathlib
import shlex
import subprocess
import sys

RUN_FOR_REAL = {"help", "package"}
MAX_LINES = 100


def sh_blocks(readme):
    """The ```sh blocks, each a list of commands, continuation lines joined."""
    blocks, block = [], None
    for line in readme.splitlines():
        if block is None:
            if line.strip() == "```sh":
                block = []
        elif line.strip() == "```":
            blocks.append(block)
            block = None
        elif block and block[-1].endswith("\\"):
            block[-1] = block[-1][:-1] + " " + line.strip()
        elif line.strip():
            block.append(line.strip())
    return blocks


def as_script(commands):
    lines = []
    for command in commands:
        lines.append("echo " + shlex.quote("+ " + command))
        words = shlex.split(command, comments=True)
        if words and words[0] == "make" and not set(words[1:]) <= RUN_FOR_REAL:
            command = " && ".join(f"make help | grep '^  make {target} ' >/dev/null" for target in words[1:])
        lines.append(command)
    return "\n".join(lines)


def main():
    root = pathlib.Path(__file__).resolve().parent.parent
    readme = pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else root / "README.md"
    blocks = sh_blocks(readme.read_text(encoding="utf-8"))
    failures = 0
    for number, commands in enumerate(blocks, 1):
        result = subprocess.run(["bash", "-e", "-o", "pipefail", "-c", as_script(commands)], cwd=root,
                                stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                                errors="replace")
        output = result.stdout.splitlines()
        printed = [line for line in output if not line.startswith("+ ")]
        title = f"block {number}: {commands[0]}" + (" ..." if len(commands) > 1 else "")
        if result.returncode != 0:
            failures += 1
            print(f"FAIL {title}: exit {result.returncode}")
            print("\n".join("     " + line for line in output[-30:]))
        elif len(printed) > MAX_LINES:
            failures += 1
            print(f"FAIL {title}: {len(printed)} lines of output (at most {MAX_LINES})")
        else:
            print(f"ok   {title} ({len(printed)} lines of output)")
    if not blocks:
        print(f"FAIL no ```sh block in {readme}")
        failures += 1
    print(f"README commands: {len(blocks) - failures} of {len(blocks)} blocks ran as written")
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
