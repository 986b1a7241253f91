#!/usr/bin/env bash
# make demo: the plug-in under Wine in the viewer simulator, with the peer tool
# playing the external application, told as a short story.
set -euo pipefail
cd "$(dirname "$0")/.."

demo=build/demo
wine=/usr/lib/wine/wine64
rm -rf "$demo"
mkdir -p "$demo/exchange" "$demo/viewer/plugins_x64" "$demo/viewer/plugins/fenwa_data"

# The viewer's folder as the release package lays it out.
cp build/win64/fenwa.dll "$demo/viewer/plugins_x64/"
cp data/lang.* data/*.png "$demo/viewer/plugins/fenwa_data/"

# Two IFC4 building models from the project's generator.
build/linux/tools/ifc/ifc-gen "$demo/house.ifc" --objects 24 --seed 1 >/dev/null
build/linux/tools/ifc/ifc-gen "$demo/office.ifc" --objects 12 --seed 7 >/dev/null

scripts/wine-prefix.sh
export WINEPREFIX="$PWD/build/wine" WINEDEBUG=-all
demo_windows=$("$wine" winepath -w "$PWD/$demo" 2>/dev/null | tr -d '\r')

echo "fenwa demo: the viewer simulator (build/win64/viewer-sim.exe) runs fenwa.dll under Wine;"
echo "fenwa-peer plays the external application Fenwa. Exchange folder: $demo/exchange"
echo
"$wine" build/win64/viewer-sim.exe --story --models "$demo_windows" scripts/demo.scn

echo
echo "The exchange folder $demo/exchange is left as the story ends (UTF-16 files):"
while read -r file holds; do
  printf '  %-17s %6d bytes  %s\n' "$file" "$(stat -c %s "$demo/exchange/$file")" "$holds"
done <<'EOF'
File.fenwa the path of office.ifc
GUID.fenwa the door's GUID, written by Fenwa
Properties.fenwa the door's properties
EOF
echo "Read them with the Linux build of the peer tool, for example:"
echo "  build/linux/fenwa-peer --dir $demo/exchange properties --json"
