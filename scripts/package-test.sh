#!/usr/bin/env bash
# Builds the release zip with scripts/package.sh and checks it the way a user
# gets it: its layout, the install notes, the licence and the checksums, the
# language files, the images, the DLL's version resource, exports, imports and
# stripped debug information; then unzips it into a BIM Vision folder in
# the Wine prefix and lets the viewer simulator load plugins_x64/fenwa.dll
# from there in every shipped language and in a language without a file
# (English then), and checks the ribbon texts (the options hint followed by
# the saved exchange folder) and that the image paths it hands over exist.
#
# The simulator writes and removes main.cfg in the prefix's per-user folder:
# run this test alone, not beside other tests in the same Wine prefix.
#
# Environment (optional): FENWA_WIN64_DIR (default build/win64),
# WINEPREFIX (default build/wine), FENWA_KEEP=1 keeps the work folders.
set -uo pipefail
cd "$(dirname "$0")/.."
source scripts/wine-env.sh

checks_title="package test"
source scripts/checks.sh

work=$(mktemp -d)
viewer_root="$WINEPREFIX/drive_c/Program Files/Datacomp/BIM Vision package test"
cleanup() {
  [ "${FENWA_KEEP:-0}" = 1 ] && { echo "kept: $work and $viewer_root"; return; }
  rm -rf "$work" "$viewer_root"
  rmdir "$(dirname "$viewer_root")" 2>/dev/null || true
}
trap cleanup EXIT

version=$(head -n 1 VERSION | tr -d '[:space:]')

# --- the zip ------------------------------------------------------------------
if ! FENWA_WIN64_DIR="$win64_dir" FENWA_DIST_DIR="$work/dist" scripts/package.sh >"$work/package.log" 2>&1; then
  cat "$work/package.log"
  fail "scripts/package.sh builds the zip"
  finish
fi
zip_file=$work/dist/fenwa-$version-win64.zip
check "zip named after VERSION ($version)" test -f "$zip_file"
[ -f "$zip_file" ] || finish

expected_entries="INSTALL.txt
LICENSE-fenwa.txt
SHA256SUMS
plugins/fenwa_data/btn_on.png
plugins/fenwa_data/btn_on_small.png
plugins/fenwa_data/btn_options.png
plugins/fenwa_data/btn_options_small.png
plugins/fenwa_data/lang.cs
plugins/fenwa_data/lang.de
plugins/fenwa_data/lang.en
plugins/fenwa_data/lang.es
plugins/fenwa_data/lang.fr
plugins/fenwa_data/lang.it
plugins/fenwa_data/lang.nl
plugins/fenwa_data/lang.pl
plugins_x64/fenwa.dll"
entries=$(unzip -Z1 "$zip_file" | LC_ALL=C sort)
if [ "$entries" = "$expected_entries" ]; then pass "zip holds exactly the DLL, eight language files, four images, the notes, the licence and the checksums"
else fail "zip entries:"; diff <(echo "$expected_entries") <(echo "$entries") | sed 's/^/     /'; fi

mkdir -p "$work/unzipped"
unzip -q "$zip_file" -d "$work/unzipped"
data_dir=$work/unzipped/plugins/fenwa_data
dll=$work/unzipped/plugins_x64/fenwa.dll
check "packed DLL is the built one" cmp -s "$dll" "$win64_dir/fenwa.dll"

# --- the texts for the user ---------------------------------------------------
unzipped=$work/unzipped
listed=$(cut -c67- "$unzipped/SHA256SUMS" | LC_ALL=C sort)
check "SHA256SUMS lists every other file of the zip" test "$listed" = "$(grep -vx SHA256SUMS <<<"$expected_entries")"
check "SHA256SUMS matches the files" bash -c "cd '$unzipped' && sha256sum --quiet -c SHA256SUMS"
crlf_only() { [ -s "$1" ] && ! grep -q $'[^\r]$' "$1" && ! grep -q $'^$' "$1"; }
check "INSTALL.txt has Windows line ends" crlf_only "$unzipped/INSTALL.txt"
check "LICENSE-fenwa.txt has Windows line ends" crlf_only "$unzipped/LICENSE-fenwa.txt"
check "LICENSE-fenwa.txt is LICENSE" cmp -s <(tr -d '\r' <"$unzipped/LICENSE-fenwa.txt") LICENSE
check "INSTALL.txt names this version's MSI and zip, no placeholder left" \
  bash -c "grep -q 'fenwa-$version-win64.msi' '$unzipped/INSTALL.txt' && grep -q 'fenwa-$version-win64.zip' '$unzipped/INSTALL.txt' && ! grep -q @ '$unzipped/INSTALL.txt'"

# --- language files and images (the packed copies) ---------------------------
python3 - "$data_dir" <<'EOF' || failures=$((failures + 1))
import pathlib, struct, sys, zlib
data = pathlib.Path(sys.argv[1])
keys = ["btn_on", "btn_on.hint", "btn_options", "btn_options.hint"]
bad = 0

def report(ok, what):
    global bad
    print(("ok   " if ok else "FAIL ") + what)
    bad += not ok

def read_language(code):
    raw = (data / f"lang.{code}").read_bytes()
    problems = []
    if raw.startswith(b"\xef\xbb\xbf"):
        problems.append("starts with a byte-order mark")
    if b"\r" in raw:
        problems.append("has CR line ends")
    try:
        text = raw.decode("utf-8")
    except UnicodeDecodeError as error:
        problems.append(f"is not UTF-8 ({error})")
        text = ""
    values = {}
    for number, line in enumerate(text.split("\n"), 1):
        if line == "" or line.startswith("#"):
            continue
        key, sep, value = line.partition("=")
        if not sep:
            problems.append(f"line {number} has no '='")
        elif key in values:
            problems.append(f"key {key} twice")
        else:
            values[key] = value
    return values, problems

# The name and the words that stay the same in every language do not count
# when a text is compared with the English one.
def words(text):
    return {w for w in text.lower().replace(":", " ").split() if not w.startswith("fenw")}

english, _ = read_language("en")
codes = sorted(path.name[5:] for path in data.glob("lang.*"))
report(codes == sorted(["en", "de", "fr", "nl", "pl", "cs", "es", "it"]), f"language files: {' '.join(codes)}")
for code in codes:
    values, problems = read_language(code)
    if sorted(values) != sorted(keys):
        problems.append(f"keys {sorted(values)}, expected {sorted(keys)}")
    problems += [f"{k} is blank" for k in keys if not values.get(k, "").strip()]
    problems += [f"{k} has blanks at its end" for k in keys[:3] if values.get(k, "") != values.get(k, "").rstrip()]
    if not values.get("btn_options.hint", "").endswith(": "):
        problems.append("btn_options.hint does not end in ': ' (the folder path follows it)")
    if code != "en":
        problems += [f"{k} is the English text" for k in keys
                     if k in values and values[k].strip() and words(values[k]) <= words(english.get(k, ""))]
    report(not problems, f"lang.{code}: UTF-8 key=value with the four keys, {'the English texts' if code == 'en' else 'none of them English'}"
           + ("" if not problems else ": " + "; ".join(problems)))

for name, size in [("btn_on.png", 32), ("btn_on_small.png", 16), ("btn_options.png", 32), ("btn_options_small.png", 16)]:
    raw = (data / name).read_bytes()
    problems = []
    if raw[:8] != b"\x89PNG\r\n\x1a\n" or raw[12:16] != b"IHDR":
        problems.append("not a PNG")
    else:
        width, height, depth, color = struct.unpack(">IIBB", raw[16:26])
        if (width, height) != (size, size):
            problems.append(f"{width}x{height}")
        if (depth, color) != (8, 6):
            problems.append("not 8-bit RGBA")
        # Our files hold one IDAT with filter type 0 rows (data/draw_icons.py).
        length = struct.unpack(">I", raw[33:37])[0]
        rows = zlib.decompress(raw[41:41 + length])
        stride = 1 + 4 * size
        alpha = [rows[y * stride + 1 + x * 4 + 3] for y in range(size) for x in range(size)]
        corners = [alpha[0], alpha[size - 1], alpha[-size], alpha[-1]]
        if any(corners):
            problems.append("corners are not transparent")
        if 255 not in alpha or not any(0 < a < 255 for a in alpha):
            problems.append("no opaque shape with anti-aliased edges")
    report(not problems, f"{name}: {size}x{size} RGBA, transparent background" + ("" if not problems else ": " + ", ".join(problems)))
sys.exit(1 if bad else 0)
EOF
check "packed images match data/draw_icons.py" python3 data/draw_icons.py --check --out "$data_dir"

# --- the DLL: version resource, exports, imports ------------------------------
resource=$(x86_64-w64-mingw32-windres -i "$dll" -J coff -O rc 2>/dev/null)
rc_value() { sed -n "s/^ *VALUE \"$1\", \"\(.*\)\"\$/\1/p" <<<"$resource"; }
IFS=. read -r major minor patch <<<"$version"
check "version resource: FILEVERSION $major,$minor,$patch,0" grep -q "FILEVERSION $major, $minor, $patch, 0" <<<"$resource"
check "version resource: PRODUCTVERSION $major,$minor,$patch,0" grep -q "PRODUCTVERSION $major, $minor, $patch, 0" <<<"$resource"
for pair in "ProductName=Fenwa plugin" "CompanyName=Morvik sprl" "OriginalFilename=fenwa.dll" \
            "FileVersion=$version" "ProductVersion=$version"; do
  name=${pair%%=*} want=${pair#*=}
  got=$(rc_value "$name")
  if [ "$got" = "$want" ]; then pass "version resource: $name \"$want\""
  else fail "version resource: $name is \"$got\", expected \"$want\""; fi
done
check "version resource: a FileDescription" test -n "$(rc_value FileDescription)"
check "version resource: LegalCopyright of Morvik sprl" grep -q "Copyright.*Morvik sprl" <<<"$(rc_value LegalCopyright)"

# Shipped stripped; the debug information stays in the build tree only.
sections=$(x86_64-w64-mingw32-objdump -h "$dll" | awk '$1 ~ /^[0-9]+$/ { print $2 }')
check "DLL has no debug sections" bash -c "! grep -q '^\.debug' <<<'$sections'"
check "DLL has no symbol table" bash -c "x86_64-w64-mingw32-objdump -t '$dll' | grep -q 'no symbols'"
debug_file=$win64_dir/fenwa.dll.debug
check "build/win64/fenwa.dll.debug keeps the debug information" \
  bash -c "x86_64-w64-mingw32-objdump -h '$debug_file' | grep -q ' \.debug_info '"
check "DLL's debug link names fenwa.dll.debug" \
  bash -c "x86_64-w64-mingw32-objdump -s -j .gnu_debuglink '$dll' | grep -q 'fenwa\.dll\.debug'"

pe=$(x86_64-w64-mingw32-objdump -p "$dll")
for name in get_api_verion get_plugin_info on_plugin_load on_plugin_unload on_gui_colors_change; do
  check "export $name" grep -Eq "^[[:space:]]+\[ *[0-9]+\] $name\$" <<<"$pe"
done
runtime_dlls=$(sed -n 's/^[[:space:]]*DLL Name: //p' <<<"$pe" | grep -Ei '^lib.*\.dll$' | tr '\n' ' ')
if [ -z "$runtime_dlls" ]; then pass "DLL imports no MinGW runtime DLL"
else fail "DLL imports runtime DLLs the user does not have: $runtime_dlls"; fi

# --- under Wine: the viewer simulator loads the unpacked plug-in ---------------
sim=$win64_dir/viewer-sim.exe
if [ ! -x "$wine" ] || [ ! -f "$sim" ]; then
  fail "under Wine: needs $wine and $sim (build the win64 tree)"
  finish
fi
wine_prefix_ready || { fail "no Wine prefix at $WINEPREFIX"; finish; }

# A viewer-like folder with a blank and no "_x64" in its path, the zip unpacked
# into it as the user would do.
rm -rf "$viewer_root"
mkdir -p "$viewer_root"
unzip -q "$zip_file" -d "$viewer_root"
viewer_windows='C:\Program Files\Datacomp\BIM Vision package test'

# One scenario per packed language file; the expected texts are those of the
# file. "ja" has none and falls back to lang.en. Each scenario also
# restores an exchange folder, so the options hint must read text + folder.
python3 - "$data_dir" "$viewer_windows" >"$work/package.scn" <<'EOF'
import pathlib, sys
data, root = pathlib.Path(sys.argv[1]), sys.argv[2]

def texts(code):
    out = {}
    for line in (data / f"lang.{code}").read_text(encoding="utf-8").split("\n"):
        if line and not line.startswith("#") and "=" in line:
            key, _, value = line.partition("=")
            out[key] = value
    return out

def quoted(text):  # a double-quoted scenario token
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"').replace("$", "\\$") + '"'

images = root + r"\plugins\fenwa_data" + "\\"
codes = sorted(path.name[5:] for path in data.glob("lang.*"))
for code, file_code in [(code, code) for code in codes] + [("ja", "en")]:
    t = texts(file_code)
    print(f"scenario package: language {code} gets the texts of lang.{file_code}")
    print(f"viewer language {code}")
    print("viewer missing-text null")
    print("config exchange $EXCHANGE")
    print(f"plugin load '{root}\\plugins_x64\\fenwa.dll'")
    print("expect groups Fenwa")
    print("expect buttons 2")
    for number, name in [(1, "btn_on"), (2, "btn_options")]:
        hint = quoted(t[name + ".hint"])
        if name == "btn_options":
            hint = hint[:-1] + '$EXCHANGE"'
        print(f"expect button #{number} caption {quoted(t[name])} hint {hint}")
        print(f"expect button #{number} image '{images}{name}.png' small-image '{images}{name}_small.png'")
    print(f"echo language {code}")
    print("show ribbon")
    print("plugin unload")
    print()
EOF

(cd "$work" && "$wine" "$sim" --trace "$work/trace.txt" "$work/package.scn") 2>&1 | tr -d '\r' >"$work/sim.log"
sim_status=${PIPESTATUS[0]}
summary=$(grep -E '^[0-9]+ passed, [0-9]+ failed$' "$work/sim.log" | tail -n 1)
language_count=$(ls "$data_dir"/lang.* | wc -l)
if [ $sim_status -eq 0 ] && [ "$summary" = "$((language_count + 1)) passed, 0 failed" ]; then
  pass "viewer simulator: captions and hints in each of the $language_count languages and the fallback (${summary})"
  # What the user sees, language by language: caption | caption.
  grep -E '^ *(echo language|ribbon #)' "$work/sim.log" | python3 -c '
import re, sys
rows, code = {}, None
for line in sys.stdin:
    if m := re.match(r"\s*echo language (\S+)", line):
        code = m.group(1)
    elif m := re.match(r"\s*ribbon #\d caption \"(.*)\" hint", line):
        rows.setdefault(code, []).append(m.group(1))
for code, captions in rows.items():
    print(f"     {code}: " + " | ".join(captions))
' 
else
  fail "viewer simulator (exit $sim_status, ${summary:-no summary}):"
  grep -E '^(== |PASS|FAIL|CRASH)|expected' "$work/sim.log" | sed 's/^/     /'
fi

# Every image path the plug-in handed to the viewer must name the packed file.
python3 - "$work/trace.txt" "$WINEPREFIX" "$data_dir" <<'EOF' || failures=$((failures + 1))
import pathlib, re, sys
trace, prefix, data = sys.argv[1], pathlib.Path(sys.argv[2]), pathlib.Path(sys.argv[3])
calls = re.findall(r'call (set_button(?:_small)?_image)\(\w+=-?\d+, \w+="((?:[^"\\]|\\.)*)"\)',
                   pathlib.Path(trace).read_text(encoding="utf-8", errors="replace"))
bad, seen = 0, set()
for function, shown in sorted(set(calls)):
    path = re.sub(r"\\(.)", r"\1", shown)  # the trace doubles backslashes
    seen.add(path.rsplit("\\", 1)[-1])
    local = prefix / "drive_c" / path[3:].replace("\\", "/") if path[:3].upper() == "C:\\" else None
    ok = local is not None and local.is_file() and local.read_bytes() == (data / local.name).read_bytes()
    print(("ok   " if ok else "FAIL ") + f"{function} gets an existing packed file: {path}")
    bad += not ok
wanted = {"btn_on.png", "btn_on_small.png", "btn_options.png", "btn_options_small.png"}
if seen != wanted:
    print(f"FAIL images handed to the viewer: {sorted(seen)}, expected {sorted(wanted)}")
    bad += 1
sys.exit(1 if bad else 0)
EOF

finish
