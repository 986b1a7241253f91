#!/usr/bin/env bash
# Writes dist/fenwa-<version>-sdk.zip, the integrators' kit:
#   README.md                      peers/README.md
#   docs/protocol.md, docs/exchange-sequence.svg
#   cpp/fenwa_exchange.h, cpp/fenwa_utf8.h   the C++ library: its header and the UTF-8 codec it includes
#   tools/fenwa-peer.exe, tools/fenwa-peer   Windows x64 and Linux x86-64 (static), both stripped
#   stand-in/                      the viewer simulator as a stand-in viewer: viewer-sim.exe (stripped),
#                                  plugins_x64/fenwa.dll and plugins/fenwa_data/ as the release zip has
#                                  them, models/house.ifc (ifc-gen), README.md (tools/viewer-sim/stand-in)
#   python/                        the package: pyproject.toml, fenwa_exchange/, its build backend, README.md
#   dotnet/Fenwa.Exchange.dll, dotnet/Fenwa.Exchange.xml, dotnet/Fenwa.Exchange/*.cs and .csproj
#   js/                            the JavaScript package: package.json, src/, test/, type declarations, README.md, LICENSE
#   web/                           the page that `fenwa-peer serve` sends at / (built into the tool), to adapt
#   conformance/                   the byte cases and their README
#
# Environment (all optional):
#   FENWA_WIN64_DIR   the win64 build tree: fenwa.dll, viewer-sim.exe, fenwa-peer.exe   (default build/win64)
#   FENWA_LINUX_DIR   the linux build tree (make linux): fenwa-peer, tools/ifc/ifc-gen   (default build/linux)
#   FENWA_PEERS_DIR   where make peers wrote Fenwa.Exchange.dll     (default build/peers)
#   FENWA_DIST_DIR    where the zip goes                            (default dist)
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD

win64_dir=${FENWA_WIN64_DIR:-build/win64}
linux_dir=${FENWA_LINUX_DIR:-build/linux}
peers_dir=${FENWA_PEERS_DIR:-build/peers}
dist_dir=${FENWA_DIST_DIR:-dist}

fail() { echo "package-sdk: $*" >&2; exit 1; }

version=$(head -n 1 VERSION | tr -d '[:space:]')
[[ $version =~ ^[0-9]+\.[0-9]+\.[0-9]+$ ]] || fail "VERSION must read major.minor.patch, not '$version'"
for file in fenwa-peer.exe viewer-sim.exe; do
  [ -f "$win64_dir/$file" ] || fail "$win64_dir/$file is missing: build it first (make win64)"
done
for file in fenwa-peer tools/ifc/ifc-gen; do
  [ -x "$linux_dir/$file" ] || fail "$linux_dir/$file is missing: build it first (make linux)"
done
linux_peer_version=$("$linux_dir/fenwa-peer" --version 2>/dev/null || true)
[ "$linux_peer_version" = "fenwa-peer $version" ] ||
  fail "$linux_dir/fenwa-peer says '${linux_peer_version:-nothing}', VERSION says $version: rebuild it (make linux)"
command -v strip >/dev/null && command -v x86_64-w64-mingw32-strip >/dev/null ||
  fail "strip (binutils) and x86_64-w64-mingw32-strip (binutils-mingw-w64) are needed"
for file in Fenwa.Exchange.dll Fenwa.Exchange.xml; do
  [ -f "$peers_dir/$file" ] || fail "$peers_dir/$file is missing: build it first (make peers)"
done
# The packaged sources must be the ones the DLL was built from.
for source in peers/dotnet/Fenwa.Exchange/*.cs; do
  if [ "$source" -nt "$peers_dir/Fenwa.Exchange.dll" ]; then
    fail "$source is newer than $peers_dir/Fenwa.Exchange.dll: rebuild it (make peers)"
  fi
done
grep -q "version = \"$version\"" peers/python/pyproject.toml || fail "peers/python/pyproject.toml does not say version $version"
grep -q "\"version\": \"$version\"" peers/js/package.json || fail "peers/js/package.json does not say version $version"
grep -q "<Version>$version</Version>" peers/dotnet/Fenwa.Exchange/Fenwa.Exchange.csproj ||
  fail "peers/dotnet/Fenwa.Exchange/Fenwa.Exchange.csproj does not say version $version"
python3 scripts/draw_sequence.py --check || fail "docs/exchange-sequence.svg differs from scripts/draw_sequence.py"

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
kit=$stage/fenwa-$version-sdk
mkdir -p "$kit"/{docs,cpp,tools,python,dotnet/Fenwa.Exchange,conformance,stand-in/models,js,web}
cp peers/README.md "$kit/README.md"
cp docs/protocol.md docs/exchange-sequence.svg "$kit/docs/"
cp tools/fenwa-peer/fenwa_exchange.h utf8/fenwa_utf8.h "$kit/cpp/"
x86_64-w64-mingw32-strip --strip-all -o "$kit/tools/fenwa-peer.exe" "$win64_dir/fenwa-peer.exe"
strip --strip-all -o "$kit/tools/fenwa-peer" "$linux_dir/fenwa-peer"
cp peers/python/pyproject.toml peers/python/README.md "$kit/python/"
mkdir -p "$kit/python/fenwa_exchange" "$kit/python/build_backend"
cp peers/python/fenwa_exchange/*.py "$kit/python/fenwa_exchange/"
cp peers/python/build_backend/*.py "$kit/python/build_backend/"
cp "$peers_dir/Fenwa.Exchange.dll" "$peers_dir/Fenwa.Exchange.xml" "$kit/dotnet/"
cp peers/dotnet/Fenwa.Exchange/*.cs peers/dotnet/Fenwa.Exchange/Fenwa.Exchange.csproj "$kit/dotnet/Fenwa.Exchange/"
cp -r tests/conformance/cases tests/conformance/README.md "$kit/conformance/"
cp -r peers/js/package.json peers/js/index.d.ts peers/js/bridge.d.ts peers/js/README.md peers/js/LICENSE peers/js/src \
  peers/js/test "$kit/js/"
cp tools/fenwa-peer/web/index.html tools/fenwa-peer/web/page.js "$kit/web/"

# The stand-in viewer: the simulator beside the plug-in exactly as the release
# zip lays it out in the viewer's folder, and a model from the project's generator.
FENWA_WIN64_DIR="$win64_dir" FENWA_DIST_DIR="$stage/release" scripts/package.sh >/dev/null
unzip -q "$stage/release/fenwa-$version-win64.zip" 'plugins_x64/*' 'plugins/*' -d "$kit/stand-in"
rm -r "$stage/release"
x86_64-w64-mingw32-strip --strip-all -o "$kit/stand-in/viewer-sim.exe" "$win64_dir/viewer-sim.exe"
"$linux_dir/tools/ifc/ifc-gen" "$kit/stand-in/models/house.ifc" --objects 24 --seed 1 >/dev/null
cp tools/viewer-sim/stand-in/README.md "$kit/stand-in/README.md"

# Same inputs, same zip: fixed timestamps, sorted entries, no extra attributes.
stamp=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct 2>/dev/null || date +%s)}
find "$stage" -exec touch -h -d "@$stamp" {} +

mkdir -p "$dist_dir"
zip_path=$(cd "$dist_dir" && pwd)/fenwa-$version-sdk.zip
rm -f "$zip_path"
(cd "$stage" && find . -type f | sed 's|^\./||' | LC_ALL=C sort |
   TZ=UTC zip -q -X -9 "$zip_path" -@)

echo "package-sdk: ${zip_path#"$repo"/} ($(unzip -l "$zip_path" | tail -1 | awk '{print $2}') files)"
