#!/usr/bin/env bash
# Prints which layer's files include which other layer's headers, one edge
# a line with the number of includes: "bridge -> framework (3)". The layers
# are the product's folders; a platform backend counts as the platform.
# usage: scripts/include-graph.sh [REV]   (default: the working tree)
set -euo pipefail
cd "$(dirname "$0")/.."
rev=${1:-}
layers='platform|host|framework|bridge|dll'

list_files() {
  if [ -n "$rev" ]; then git ls-tree -r --name-only "$rev" -- platform host framework bridge dll
  else git ls-files -co --exclude-standard -- platform host framework bridge dll; fi
}
show() { if [ -n "$rev" ]; then git show "$rev:$1"; else cat "$1"; fi; }

list_files | grep -E '\.(h|cpp)$' | while read -r file; do
  from=${file%%/*}
  { show "$file" || true; } | sed -n 's|^#include "\([a-z_]*\)/.*"|\1|p' | grep -Ex "$layers" |
    while read -r to; do if [ "$from" != "$to" ]; then echo "$from -> $to"; fi; done || true
done | sort | uniq -c | awk '{ printf "%s %s %s (%d)\n", $2, $3, $4, $1 }'
