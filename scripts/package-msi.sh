#!/usr/bin/env bash
# Writes dist/fenwa-<version>-win64.msi from the release zip that
# scripts/package.sh wrote: the zip's plugins_x64 and plugins folders, nothing
# else, installed into the viewer's folder by installer/fenwa.wxs (wixl).
#
# Environment (all optional):
#   FENWA_DIST_DIR     where the zip is and the MSI goes           (default dist)
#   FENWA_MSI_VERSION  the MSI's product version (default: VERSION); the
#                      installer test builds an older one from the same zip
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD

fail() { echo "package-msi: $*" >&2; exit 1; }
for tool in wixl wixl-heat msiinfo msibuild; do
  command -v "$tool" >/dev/null || fail "$tool is missing: run 'make deps' (Debian packages wixl, msitools)"
done

version=$(head -n 1 VERSION | tr -d '[:space:]')
msi_version=${FENWA_MSI_VERSION:-$version}
[[ $msi_version =~ ^[0-9]+\.[0-9]+\.[0-9]+$ ]] || fail "the MSI version must read major.minor.patch, not '$msi_version'"
dist_dir=${FENWA_DIST_DIR:-dist}
zip=$dist_dir/fenwa-$version-win64.zip
[ -f "$zip" ] || fail "$zip is missing: run scripts/package.sh first"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
unzip -q "$zip" 'plugins_x64/*' 'plugins/*' -d "$work/src"

# wixl looks the files up from its working directory.
(cd "$work/src" && find plugins_x64 plugins -type f | LC_ALL=C sort |
   wixl-heat --directory-ref VIEWERDIR --component-group PluginFiles --var var.Src --win64 -p "") \
  >"$work/files.wxs"
msi=$(cd "$dist_dir" && pwd)/fenwa-$msi_version-win64.msi
rm -f "$msi"
(cd "$work/src" && wixl --arch x64 -D Version="$msi_version" -D Src=. -D Win64=yes \
   -o "$msi" "$repo/installer/fenwa.wxs" "$work/files.wxs") || fail "wixl failed"

# What wixl cannot say: an equal version is upgraded as well (the Upgrade
# row's VersionMaxInclusive bit, 512), so a rebuilt package replaces the one
# installed; and VIEWERDIR passes from the installer's interface to its
# elevated part (SecureCustomProperties).
patch_table() {  # TABLE AWK-PROGRAM: rewrites the rows after the three header lines
  msiinfo export "$msi" "$1" | tr -d '\r' | awk -F '\t' -v OFS='\t' "$2" | sed 's/$/\r/' >"$work/$1.idt"
  msibuild "$msi" -i "$work/$1.idt" || fail "cannot rewrite the $1 table"
}
patch_table Upgrade 'NR > 3 && $7 == "OLDERFENWAFOUND" && $5 % 1024 < 512 { $5 += 512 } { print }'
patch_table Property 'NR > 3 && $1 == "SecureCustomProperties" { $2 = "VIEWERDIR;" $2 } { print }'
msiinfo export "$msi" Property | grep -q $'^SecureCustomProperties\tVIEWERDIR;' ||
  fail "VIEWERDIR is not in SecureCustomProperties"

echo "package-msi: ${msi#"$repo"/} ($(stat -c %s "$msi") bytes, version $msi_version)"
