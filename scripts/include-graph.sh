#!/usr/bin/env bash
# Prints which layer's files read which other layer's headers, one edge a
# line with the number of the layer's source files that read them:
# "bridge -> framework (3)". It reads what the compiler recorded, the
# dependency files (-MD) of a build tree as ninja keeps them, so a header
# reached by a relative path ("../bridge/plugin.h") counts like any other,
# and so does one that another header includes. The layers are the
# product's folders; a platform backend counts as the platform.
# usage: scripts/include-graph.sh [BUILD_DIR | REV]
#   BUILD_DIR  a tree built as it stands, of these sources or others
#              (default build/native: cmake --build --preset native)
#   REV        a revision: its product is built first in a temporary tree
#              (a minute or two)
set -euo pipefail
cd "$(dirname "$0")/.."
target=${1:-build/native}
layers='platform|host|framework|bridge|dll'

if [ -f "$target/build.ninja" ]; then
  build=$target
else
  git rev-parse --verify --quiet "$target^{commit}" >/dev/null ||
    { echo "include-graph: $target is neither a build tree (build.ninja) nor a revision" >&2; exit 2; }
  temp=$(mktemp -d)
  trap 'rm -rf "$temp"' EXIT
  mkdir "$temp/src"
  git archive "$target" | tar -x -C "$temp/src"
  build=$temp/build
  echo "include-graph: building the product of $target in $temp" >&2
  { cmake -S "$temp/src" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DFENWA_TOOLS=OFF &&
    cmake --build "$build" --target fenwa; } >"$temp/build.log" 2>&1 ||
    { tail -20 "$temp/build.log" >&2; echo "include-graph: the build of $target failed" >&2; exit 1; }
fi
# The sources the tree was configured from, which need not be these.
root=$(sed -n 's/^CMAKE_HOME_DIRECTORY:INTERNAL=//p' "$build/CMakeCache.txt")
root=$(realpath "${root:-.}")

# "OBJECT: #deps N, ... (VALID|STALE)" then one dependency a line, the source first.
# What each object's last compile read, the source first: the object, S (the
# source) or H (a header), the path as the compiler wrote it.
pairs=$(ninja -C "$build" -t deps |
        awk '/^[^ ].*: #deps/ { object = $1; kind = "S"; next }
             /^    / { print object "\t" kind "\t" substr($0, 5); kind = "H" }')
[ -n "$pairs" ] || { echo "include-graph: nothing is built in $build" >&2; exit 2; }
paste <(cut -f1,2 <<<"$pairs") <(cut -f3 <<<"$pairs" | xargs -d '\n' realpath -m --) |
  awk -F '\t' -v root="$root/" -v layers="^($layers)$" '
    function layer_of(path,   part) {
      if (index(path, root) != 1) return ""
      split(substr(path, length(root) + 1), part, "/")
      return part[1] ~ layers ? part[1] : ""
    }
    $2 == "S" { source = $3; from = layer_of($3); next }
    from != "" { to = layer_of($3)
                 if (to != "" && to != from && !((source, to) in seen)) { seen[source, to] = 1; count[from " -> " to]++ } }
    END { for (edge in count) printf "%s (%d)\n", edge, count[edge] }' | LC_ALL=C sort
