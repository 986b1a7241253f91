#!/usr/bin/env bash
# Writes dist/fenwa-<version>-win64.zip, laid out like the BIM Vision folder:
#   plugins_x64/fenwa.dll
#   plugins/fenwa_data/lang.{en,de,fr,nl,pl,cs,es,it}, btn_on[_small].png, btn_options[_small].png
# The plug-in looks for its data in plugins/fenwa_data when it sits in plugins_x64.
# Beside them, for the user: INSTALL.txt (installer/INSTALL.txt), LICENSE-fenwa.txt
# (LICENSE), both with Windows line ends, and SHA256SUMS of the other files.
#
# Environment (both optional):
#   FENWA_WIN64_DIR   the win64 build tree holding fenwa.dll   (default build/win64)
#   FENWA_DIST_DIR    where the zip goes                        (default dist)
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD

win64_dir=${FENWA_WIN64_DIR:-build/win64}
dist_dir=${FENWA_DIST_DIR:-dist}
dll=$win64_dir/fenwa.dll
languages=(en de fr nl pl cs es it)
images=(btn_on.png btn_on_small.png btn_options.png btn_options_small.png)

fail() { echo "package: $*" >&2; exit 1; }

# VERSION is the one place the version is written; CMake reads it as well.
version=$(head -n 1 VERSION | tr -d '[:space:]')
[[ $version =~ ^[0-9]+\.[0-9]+\.[0-9]+$ ]] || fail "VERSION must read major.minor.patch, not '$version'"

[ -f "$dll" ] || fail "$dll is missing: build it first (make win64)"
for code in "${languages[@]}"; do [ -f "data/lang.$code" ] || fail "data/lang.$code is missing"; done
for image in "${images[@]}"; do [ -f "data/$image" ] || fail "data/$image is missing"; done
for text in installer/INSTALL.txt LICENSE; do
  [ -f "$text" ] || fail "$text is missing"
  ! grep -q $'\r' "$text" || fail "$text has CR line ends: keep LF in the repository"
done
python3 data/draw_icons.py --check || fail "the committed images differ from data/draw_icons.py"

# A DLL built before VERSION changed would carry the old number.
dll_version=$(x86_64-w64-mingw32-windres -i "$dll" -J coff -O rc 2>/dev/null |
              sed -n 's/^ *VALUE "FileVersion", "\(.*\)"$/\1/p' || true)
[ "$dll_version" = "$version" ] ||
  fail "$dll has version '${dll_version:-none}', VERSION says $version: rebuild (make win64)"

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
mkdir -p "$stage/plugins_x64" "$stage/plugins/fenwa_data"
cp "$dll" "$stage/plugins_x64/fenwa.dll"
for code in "${languages[@]}"; do cp "data/lang.$code" "$stage/plugins/fenwa_data/"; done
for image in "${images[@]}"; do cp "data/$image" "$stage/plugins/fenwa_data/"; done
# Notepad and the rest of Windows expect CR LF.
sed -e "s/@VERSION@/$version/g" -e 's/$/\r/' installer/INSTALL.txt >"$stage/INSTALL.txt"
sed -e 's/$/\r/' LICENSE >"$stage/LICENSE-fenwa.txt"
sums=$(cd "$stage" && find . -type f | sed 's|^\./||' | LC_ALL=C sort | xargs -d '\n' sha256sum)
printf '%s\n' "$sums" >"$stage/SHA256SUMS"

# Same inputs, same zip: fixed timestamps, sorted entries, no extra attributes.
stamp=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct 2>/dev/null || date +%s)}
find "$stage" -exec touch -h -d "@$stamp" {} +

mkdir -p "$dist_dir"
zip_path=$(cd "$dist_dir" && pwd)/fenwa-$version-win64.zip
rm -f "$zip_path"  # zip would otherwise update an old archive in place
(cd "$stage" && find . -type f | sed 's|^\./||' | LC_ALL=C sort |
   TZ=UTC zip -q -X -9 "$zip_path" -@)

echo "package: ${zip_path#"$repo"/}"
unzip -l "$zip_path" | sed 's/^/  /'
