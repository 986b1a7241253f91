#!/usr/bin/env python3
"""Checks the order of the product's layers in built trees, after the build.

The product is five layers, each a folder, lowest first: platform, host,
framework, bridge, dll. A file of a layer may read its own folder, the
headers at the top of the folders of the layers below it (not those of a
subfolder: a platform backend's own), and utf8/, below them all. Its object
may use no symbol that only a higher layer or the tests' steering of the
headless backend (tests/headless/) defines.

What each compile read comes from the dependency files the compiler wrote,
as ninja keeps them (`ninja -t deps`): the files themselves, however the
include was spelt ("../bridge/x.h" and "bridge/x.h" alike). The symbols come
from the objects (`nm`, the tree's own). The tests, tools and benchmarks are
not checked: they may read and use anything.

usage: scripts/check_layers.py BUILD_DIR...      check each tree; exit 1 on a breach
       scripts/check_layers.py --graph BUILD_DIR which layer's files read which
                                                 other layer's headers
"""
import collections
import os
import re
import subprocess
import sys

LAYERS = ["platform", "host", "framework", "bridge", "dll"]   # lowest first
BELOW_LAYERS = ["utf8"]   # header-only, depends on nothing
STEERING = "tests/headless"   # the tests' steering of the headless backend

# A compiled file: its source and what the compile read, as paths relative
# to the repository (or absolute, outside it); its object's external
# symbols, defined strongly or used.
Compiled = collections.namedtuple("Compiled", "object source reads defined used")


def layer_of(relative):
    top = relative.split("/", 1)[0]
    return top if top in LAYERS else None


def is_steering(relative):
    return relative.startswith(STEERING + "/")


def why_not_readable(layer, relative):
    """None when a file of `layer` may read `relative`, else why not."""
    if relative.startswith("/"):
        return None   # the system's and the compiler's headers
    parts = relative.split("/")
    top = parts[0]
    if top == layer or top in BELOW_LAYERS:
        return None
    if top in LAYERS:
        if LAYERS.index(top) > LAYERS.index(layer):
            return f"a file of the {top} layer, above the {layer} layer"
        if len(parts) != 2 or not relative.endswith(".h"):
            return f"a private file of the {top} layer (only the headers at the top of {top}/ are public)"
        return None
    if is_steering(relative):
        return "the tests' steering of the headless backend, which no layer may use"
    return "a file outside the product"


def breaches(compiled):
    """The breaches of the layers' order among `compiled`, one line each."""
    found = []
    definers = collections.defaultdict(set)   # symbol -> the layers (or "steering") that define it
    for unit in compiled:
        owner = layer_of(unit.source) or ("steering" if is_steering(unit.source) else None)
        if owner:
            for symbol in unit.defined:
                definers[symbol].add(owner)
    for unit in compiled:
        layer = layer_of(unit.source)
        if not layer:
            continue
        for relative in unit.reads:
            why = why_not_readable(layer, relative)
            if why:
                found.append(f"{unit.source}: the {layer} layer may not read {relative}: {why}")
        rank = LAYERS.index(layer)
        for symbol in sorted(unit.used):
            owners = definers.get(symbol, set())
            if not owners or any(o in LAYERS and LAYERS.index(o) <= rank for o in owners):
                continue   # the system's, or its own or a lower layer's
            owner = min(owners, key=lambda o: LAYERS.index(o) if o in LAYERS else len(LAYERS))
            what = ("the tests' steering of the headless backend" if owner == "steering"
                    else f"the {owner} layer, above the {layer} layer")
            found.append(f"{unit.source}: the {layer} layer may not use {demangle(symbol)}, defined only by {what}")
    return found


# --- reading a built tree -------------------------------------------------------

def relative_to(root, path, base):
    """`path` (relative to `base` unless absolute) as the file actually read,
    relative to `root` when it lies there, else absolute."""
    real = os.path.realpath(os.path.join(base, path))
    return os.path.relpath(real, root) if real.startswith(root + os.sep) else real


# Inputs the compiler adds to what the source reads: clang lists its
# sanitizers' ignore lists (in its own folder) before the source.
COMPILER_INPUT = re.compile(r"/share/\w+_(ignorelist|blacklist)\.txt$")


def parse_deps(text, root, build_dir):
    """`ninja -t deps` output: {object: (source, [reads])}, the source first."""
    objects = {}
    current = None
    for line in text.splitlines():
        header = re.match(r"^(\S.*): #deps \d+", line)
        if header:
            current = header.group(1)
            objects[current] = []
        elif line.startswith("    ") and current is not None and not COMPILER_INPUT.search(line.strip()):
            objects[current].append(relative_to(root, line.strip(), build_dir))
    return {obj: (paths[0], paths[1:]) for obj, paths in objects.items() if paths}


def parse_nm(text):
    """`nm -P -g` output of one object: (strongly defined, used) symbols."""
    defined, used = set(), set()
    for line in text.splitlines():
        fields = line.split()
        if len(fields) < 2:
            continue
        name, kind = fields[0], fields[1]
        if kind == "U":
            used.add(name)
        elif kind not in "uvwVW":   # weak or unique: inline functions, templates, defined wherever used
            defined.add(name)
    return defined, used


def cache_value(build_dir, name):
    with open(os.path.join(build_dir, "CMakeCache.txt"), encoding="utf-8") as cache:
        for line in cache:
            if line.startswith(name + ":"):
                return line.split("=", 1)[1].strip()
    return ""


def read_tree(build_dir):
    root = os.path.realpath(cache_value(build_dir, "CMAKE_HOME_DIRECTORY") or ".")
    nm = cache_value(build_dir, "CMAKE_NM") or "nm"
    deps = subprocess.run(["ninja", "-C", build_dir, "-t", "deps"], check=True,
                          capture_output=True, text=True).stdout
    compiled = []
    for obj, (source, reads) in parse_deps(deps, root, build_dir).items():
        defined, used = set(), set()
        checked = layer_of(source) or is_steering(source)
        path = os.path.join(build_dir, obj)
        if checked and os.path.exists(path):
            listing = subprocess.run([nm, "-P", "-g", path], check=True, capture_output=True, text=True).stdout
            defined, used = parse_nm(listing)
        compiled.append(Compiled(obj, source, reads, defined, used))
    return compiled


def demangle(symbol):
    try:
        return subprocess.run(["c++filt", symbol], capture_output=True, text=True, check=True).stdout.strip()
    except (OSError, subprocess.CalledProcessError):
        return symbol


def graph(compiled):
    """'bridge -> framework (3)': the layer's source files that read the other's files."""
    count = collections.Counter()
    for unit in compiled:
        source_layer = layer_of(unit.source)
        if source_layer:
            for other in sorted({layer_of(r) for r in unit.reads} - {None, source_layer}):
                count[f"{source_layer} -> {other}"] += 1
    return [f"{edge} ({n})" for edge, n in sorted(count.items())]


def main(argv):
    if argv[:1] == ["--graph"] and len(argv) == 2:
        print("\n".join(graph(read_tree(argv[1]))))
        return 0
    if not argv or argv[0].startswith("-"):
        print("usage: scripts/check_layers.py BUILD_DIR... | --graph BUILD_DIR", file=sys.stderr)
        return 2
    status = 0
    for build_dir in argv:
        compiled = read_tree(build_dir)
        product = [u for u in compiled if layer_of(u.source)]
        if not product:
            print(f"layers: {build_dir}: no file of the product is built there", file=sys.stderr)
            return 2
        found = breaches(compiled)
        for line in found:
            print(f"layers: {build_dir}: error: {line}")
        print(f"layers: {build_dir}: {len(product)} files of the product, "
              f"{sum(len(u.reads) for u in product)} reads, {len(found)} breaches")
        status = status or (1 if found else 0)
    return status


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
