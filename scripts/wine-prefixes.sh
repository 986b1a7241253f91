#!/usr/bin/env bash
# usage: scripts/wine-prefixes.sh TEMPLATE DIR NAME...
# Makes DIR/NAME afresh for each NAME: a Wine prefix of its own, a copy of the
# prefix TEMPLATE (made first by scripts/wine-prefix.sh when it is missing).
# Each copy has its own registry and user profile, and gets its own Wine
# server, hence its own desktop: programs in two copies never see each other.
#
# A copy takes a fraction of a second: Wine's own programs and libraries under
# drive_c/windows (nearly all of the prefix's 700 MB), which Wine writes only
# when it makes or updates a prefix, are hard links to the template's; every
# other file (the registry, the .ini files, the users' folders) is copied. A
# template that Wine would update at its next start (Wine was upgraded since
# it was made: its .update-timestamp is not wine.inf's time) is copied whole.
set -euo pipefail
cd "$(dirname "$0")/.."
[ $# -ge 2 ] || { echo "usage: scripts/wine-prefixes.sh TEMPLATE DIR NAME..." >&2; exit 64; }
template=$(realpath -m "$1") dir=$2
shift 2

if [ "$template" = "$PWD/build/wine" ]; then
  mkdir -p build && flock build/.wine-prefix.lock scripts/wine-prefix.sh
fi
[ -f "$template/.fenwa-ready" ] || { echo "wine-prefixes: $template is not a ready Wine prefix" >&2; exit 1; }

link=--link
if [ "$(tr -dc 0-9 <"$template/.update-timestamp" 2>/dev/null)" != "$(stat -c %Y /usr/share/wine/wine.inf 2>/dev/null)" ]; then
  link=
fi

binaries='.*/drive_c/windows/.*\.(dll|exe|drv|sys|ocx|acm|cpl|nls|tlb|ax|ds|mui|com)'
for name in "$@"; do
  prefix=$dir/$name
  if [ -f "$prefix/system.reg" ]; then   # a server of the last run may linger for a few seconds
    WINEPREFIX=$(realpath "$prefix") /usr/lib/wine/wineserver -k 2>/dev/null </dev/null || true
  fi
  rm -rf "$prefix"
  mkdir -p "$prefix"
  cp -a $link "$template/." "$prefix/"
  if [ -n "$link" ]; then
    # Every linked file that is not one of Wine's binaries becomes a copy.
    target=$(realpath "$prefix")
    (cd "$template" && find . -type f -regextype posix-extended ! -regex "$binaries" -print0 |
       xargs -0 cp -a --remove-destination --parents -t "$target")
  fi
done
