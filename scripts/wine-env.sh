# Sourced from the repository root by the release tests (scripts/package-test.sh,
# tests/e2e/installer/msi-test.sh): the win64 build tree, Wine and its prefix,
# as the other end-to-end tests use them.
#   win64_dir   FENWA_WIN64_DIR made absolute (default build/win64)
#   WINEPREFIX  exported (default build/wine), with Wine's debug output off
#   wine        the 64-bit Wine loader
# wine_prefix_ready: true when the prefix exists, or is the build's own and
# could be made (under the lock the test runner's wrapper takes too).
win64_dir=$(cd "${FENWA_WIN64_DIR:-build/win64}" 2>/dev/null && pwd) || win64_dir=${FENWA_WIN64_DIR:-build/win64}
export WINEPREFIX=${WINEPREFIX:-$PWD/build/wine} WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
wine=/usr/lib/wine/wine64
wine_prefix_ready() {
  [ -d "$WINEPREFIX/drive_c" ] && return 0
  [ "$WINEPREFIX" = "$PWD/build/wine" ] || return 1
  mkdir -p build && flock build/.wine-prefix.lock scripts/wine-prefix.sh >/dev/null
}
