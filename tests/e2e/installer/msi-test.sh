#!/usr/bin/env bash
# The Windows installer under Wine's msiexec, as a user or an administrator
# runs it. Builds from the win64 tree the release zip and three MSIs with
# scripts/package.sh and scripts/package-msi.sh: this version, an older one and
# this version rebuilt (a new product code). Then, in a viewer folder that
# already holds another plug-in:
#   install the older one with VIEWERDIR; the newer one without VIEWERDIR
#   upgrades it in the remembered folder; the older one is refused afterwards;
#   the viewer simulator loads the installed DLL and its data from there;
#   a repair puts back a deleted file; the rebuilt package replaces the
#   installed one; uninstall removes exactly the plug-in's files.
# Last, without VIEWERDIR and nothing remembered, the default folder.
#
# Uses the Wine prefix's machine registry and the simulator's main.cfg: run it
# alone, not beside other tests in the same prefix.
#
# Environment (optional): FENWA_WIN64_DIR (default build/win64), WINEPREFIX
# (default build/wine), FENWA_KEEP=1 keeps the work folder.
set -uo pipefail
cd "$(dirname "$0")/../../.."
source scripts/wine-env.sh
checks_title="installer test"
source scripts/checks.sh

product_name="Fenwa plugin for BIM Vision"
remembered_key='HKLM\SOFTWARE\Morvik sprl\Fenwa plugin'
uninstall_key='HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall'
viewer_windows='C:\Fenwa installer test\BIM Vision'
viewer="$WINEPREFIX/drive_c/Fenwa installer test/BIM Vision"
default_viewer="$WINEPREFIX/drive_c/Program Files/Datacomp/BIM Vision"
work=$(mktemp -d)

# --- helpers ------------------------------------------------------------------
# The installed products named $product_name: "PRODUCTCODE|VERSION|PUBLISHER|LOCATION" a line.
installed_products() {
  "$wine" reg query "$uninstall_key" /s 2>/dev/null | tr -d '\r' | awk -F '    ' -v want="$product_name" '
    function flush() { if (name == want) print code "|" version "|" publisher "|" location }
    /^HKEY/ { flush(); n = split($0, parts, "\\"); code = parts[n]; name = version = publisher = location = "" }
    $2 == "DisplayName" { name = $4 }
    $2 == "DisplayVersion" { version = $4 }
    $2 == "Publisher" { publisher = $4 }
    $2 == "InstallLocation" { location = $4 }
    END { flush() }'
}
remembered_folder() {
  "$wine" reg query "$remembered_key" /v ViewerDir 2>/dev/null | tr -d '\r' | awk -F '    ' '$2 == "ViewerDir" { print $4 }'
}
# msiexec STEP ARGS...: runs Wine's msiexec quietly with a verbose log
# $work/STEP.log; returns its exit status (Wine keeps only its low 8 bits:
# 1603, a failed install, comes back as 67).
msiexec() {
  local step=$1
  shift
  "$wine" msiexec "$@" /qn /l*v "$(win_path "$work/$step.log")" >/dev/null 2>&1
}
win_path() { "$wine" winepath -w "$1" 2>/dev/null | tr -d '\r'; }
# The files under a folder, "PATH  SHA-256" a line, sorted; nothing when it does not exist.
listing() {
  [ -d "$1" ] || return 0
  (cd "$1" && find . -type f -print0 | xargs -0 -r sha256sum) |
    sed -E 's/^([0-9a-f]{64})  (.*)$/\2  \1/' | LC_ALL=C sort
}
# check_files WHAT FOLDER EXPECTED-LISTING: shows the difference when they differ.
check_files() {
  local actual
  actual=$(listing "$2")
  check "$1" test "$actual" = "$3" || diff <(echo "$3") <(echo "$actual") | sed 's/^/     /'
}
show_log() { [ -f "$work/$1.log" ] && tail -n 15 "$work/$1.log" | tr -d '\r' | sed 's/^/     /'; }
uninstall_all() {
  local code
  for code in $(installed_products | cut -d '|' -f 1); do msiexec "cleanup-$code" /x "$code"; done
}
cleanup() {
  uninstall_all
  rm -rf "$(dirname "$viewer")"
  [ "${FENWA_KEEP:-0}" = 1 ] && { echo "kept: $work"; return; }
  rm -rf "$work"
}
trap cleanup EXIT

if [ ! -x "$wine" ] || [ ! -f "$win64_dir/fenwa.dll" ] || [ ! -f "$win64_dir/viewer-sim.exe" ]; then
  fail "needs $wine, $win64_dir/fenwa.dll and viewer-sim.exe (build the win64 tree)"
  finish
fi
wine_prefix_ready || { fail "no Wine prefix at $WINEPREFIX"; finish; }

# --- the packages -------------------------------------------------------------
version=$(head -n 1 VERSION | tr -d '[:space:]')
IFS=. read -r major minor patch <<<"$version"
if [ "$patch" -gt 0 ]; then older=$major.$minor.$((patch - 1))
elif [ "$minor" -gt 0 ]; then older=$major.$((minor - 1)).0
elif [ "$major" -gt 0 ]; then older=$((major - 1)).0.0
else fail "VERSION $version has no older version to upgrade from"; finish; fi

dist=$work/dist rebuilt=$work/rebuilt
mkdir -p "$rebuilt"
if ! { FENWA_WIN64_DIR="$win64_dir" FENWA_DIST_DIR="$dist" scripts/package.sh &&
       FENWA_DIST_DIR="$dist" scripts/package-msi.sh &&
       FENWA_DIST_DIR="$dist" FENWA_MSI_VERSION="$older" scripts/package-msi.sh &&
       cp "$dist/fenwa-$version-win64.zip" "$rebuilt/" &&
       FENWA_DIST_DIR="$rebuilt" scripts/package-msi.sh; } >"$work/package.log" 2>&1; then
  cat "$work/package.log"
  fail "scripts/package.sh and scripts/package-msi.sh build the zip and the MSIs"
  finish
fi
new_msi=$(win_path "$dist/fenwa-$version-win64.msi")
old_msi=$(win_path "$dist/fenwa-$older-win64.msi")
rebuilt_msi=$(win_path "$rebuilt/fenwa-$version-win64.msi")

property() { msiinfo export "$1" Property | tr -d '\r' | awk -F '\t' -v p="$2" '$1 == p { print $2 }'; }
msi_file=$dist/fenwa-$version-win64.msi
check "MSI: product version $version" test "$(property "$msi_file" ProductVersion)" = "$version"
check "MSI: manufacturer Morvik sprl" test "$(property "$msi_file" Manufacturer)" = "Morvik sprl"
check "MSI: per machine (ALLUSERS=1)" test "$(property "$msi_file" ALLUSERS)" = 1
check "MSI: a 64-bit package" bash -c "msiinfo suminfo '$msi_file' | grep -q '^Template: x64;'"
check "rebuilt MSI: another product code" \
  test "$(property "$msi_file" ProductCode)" != "$(property "$rebuilt/fenwa-$version-win64.msi" ProductCode)"

# What the installer must put in the viewer's folder: the zip's two folders.
mkdir -p "$work/zip"
unzip -q "$dist/fenwa-$version-win64.zip" 'plugins_x64/*' 'plugins/*' -d "$work/zip"

# --- a viewer folder with another plug-in -------------------------------------
uninstall_all   # what an interrupted run left
rm -rf "$(dirname "$viewer")" "$default_viewer"
"$wine" reg delete "$remembered_key" /f >/dev/null 2>&1
mkdir -p "$viewer/plugins_x64" "$viewer/plugins/other_data"
printf 'the viewer\n' >"$viewer/BIM_Vision.exe"
printf 'another plug-in\n' >"$viewer/plugins_x64/other.dll"
printf 'its data\n' >"$viewer/plugins/other_data/lang.en"
foreign=$(listing "$viewer")
expected=$( (listing "$work/zip"; echo "$foreign") | LC_ALL=C sort)

# --- install the older version into the viewer's folder -----------------------
msiexec install-older /i "$old_msi" "VIEWERDIR=$viewer_windows"
status=$?
check "older version installs with VIEWERDIR (exit $status)" test $status -eq 0 || show_log install-older
check_files "the viewer's folder holds its files beside the other plug-in" "$viewer" "$expected"
check "the folder is remembered in the registry" test "$(remembered_folder)" = "$viewer_windows\\"
products=$(installed_products)
check "installed programs: one entry, version $older, publisher Morvik sprl, the folder" \
  test "$(cut -d '|' -f 2- <<<"$products")" = "$older|Morvik sprl|$viewer_windows\\"

# --- upgrade without naming the folder ----------------------------------------
msiexec upgrade /i "$new_msi"
status=$?
check "newer version upgrades it (exit $status)" test $status -eq 0 || show_log upgrade
check_files "the upgrade installed into the remembered folder" "$viewer" "$expected"
check "nothing went to the default folder" test ! -e "$default_viewer"
products=$(installed_products)
check "installed programs: only version $version is left" \
  test "$(cut -d '|' -f 2- <<<"$products")" = "$version|Morvik sprl|$viewer_windows\\"
new_code=$(cut -d '|' -f 1 <<<"$products")

msiexec downgrade /i "$old_msi"
status=$?
check "the older version is refused over the newer one (exit $status)" test $status -ne 0
check "after the refusal: version $version is still installed" \
  test "$(installed_products | cut -d '|' -f 1,2)" = "$new_code|$version"
check_files "after the refusal: the files are unchanged" "$viewer" "$expected"

# --- the simulator loads the installed plug-in --------------------------------
images="$viewer_windows\\plugins\\fenwa_data"
cat >"$work/installed.scn" <<EOF
model C:\\Models\\House.ifc
object 2O2Fr\$t4X7Zf8NOew3FLOH name wall1 entity IFCWALL
config exchange \$EXCHANGE

scenario the installed plug-in runs from the viewer's folder with its data
  plugin load '$viewer_windows\\plugins_x64\\fenwa.dll'
  expect groups Fenwa
  expect button #1 caption "Sync with Fenwa" image '$images\\btn_on.png' small-image '$images\\btn_on_small.png'
  expect button #2 caption "Exchange folder" image '$images\\btn_options.png' small-image '$images\\btn_options_small.png'
  user click #1
  user open C:\\Models\\House.ifc
  expect file File.fenwa text "C:\\\\Models\\\\House.ifc"
EOF
(cd "$work" && "$wine" "$win64_dir/viewer-sim.exe" --quiet "$work/installed.scn") 2>&1 | tr -d '\r' >"$work/sim.log"
status=${PIPESTATUS[0]}
if [ $status -eq 0 ] && grep -qx '1 passed, 0 failed' "$work/sim.log"; then
  pass "viewer simulator: the installed DLL loads, finds its texts and images, writes File.fenwa"
else
  fail "viewer simulator (exit $status):"; sed 's/^/     /' "$work/sim.log"
fi

# --- repair -------------------------------------------------------------------
rm "$viewer/plugins/fenwa_data/lang.de"
msiexec repair /i "$new_msi" REINSTALL=ALL REINSTALLMODE=omus
status=$?
check "repair (exit $status)" test $status -eq 0 || show_log repair
check_files "repair put the deleted lang.de back in the remembered folder" "$viewer" "$expected"

# --- the same version rebuilt -------------------------------------------------
msiexec rebuilt /i "$rebuilt_msi"
status=$?
rebuilt_code=$(property "$rebuilt/fenwa-$version-win64.msi" ProductCode)
check "a rebuilt package of the same version replaces the installed one (exit $status)" \
  test "$(installed_products | cut -d '|' -f 1,2)" = "$rebuilt_code|$version" || show_log rebuilt
check_files "its files are in place" "$viewer" "$expected"

# --- uninstall ----------------------------------------------------------------
msiexec uninstall /x "$rebuilt_msi"
status=$?
check "uninstall (exit $status)" test $status -eq 0 || show_log uninstall
check_files "uninstall removed exactly the plug-in's files; the other plug-in and the viewer stay" \
  "$viewer" "$foreign"
check "plugins\\fenwa_data is gone" test ! -e "$viewer/plugins/fenwa_data"
check "no entry left in the installed programs" test -z "$(installed_products)"
check "the remembered folder is gone from the registry" test -z "$(remembered_folder)"

# --- the default folder -------------------------------------------------------
msiexec default /i "$new_msi"
status=$?
check "without VIEWERDIR it installs (exit $status)" test $status -eq 0 || show_log default
check_files "into C:\\Program Files\\Datacomp\\BIM Vision" "$default_viewer" "$(listing "$work/zip")"
msiexec default-uninstall /x "$new_msi"
check "and uninstalls from there" test -z "$(find "$default_viewer" -type f 2>/dev/null)"
rm -rf "$default_viewer"
rmdir "$(dirname "$default_viewer")" 2>/dev/null

finish
