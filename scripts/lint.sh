#!/usr/bin/env bash
# usage: scripts/lint.sh [NATIVE_BUILD [WIN64_BUILD]]   (default build/native, build/win64)
# Static checks of the product's code (the layers platform, host, framework,
# bridge, dll): clang-tidy with the checks of .clang-tidy, and cppcheck for
# functions nothing calls. The portable code, the headless backend and the
# tests' steering of it (which plays the message loop) are read as the native
# tree compiles them (its compile_commands.json); the Win32 backend and the
# DLL's entry, which need the Windows headers, as the win64 tree compiles them
# (clang for the same target: scripts/mingw-clang-db.py). Exit status 1 on
# any finding, 2 when a tree is not configured.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/native} win64=${2:-build/win64}
for tree in "$build" "$win64"; do
  [ -f "$tree/compile_commands.json" ] ||
    { echo "lint: $tree/compile_commands.json is missing (cmake --preset native, cmake --preset win64)" >&2; exit 2; }
done

sources=(host/*.cpp framework/*.cpp bridge/*.cpp dll/entry.cpp dll/load_hooks_headless.cpp
         platform/*.cpp platform/headless/*.cpp tests/headless/*.cpp)
windows_sources=(platform/win32/*.cpp dll/dll_main_win32.cpp)
status=0

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
scripts/mingw-clang-db.py "$win64" "$work/win64" "${windows_sources[@]}"
{ printf '%s\n' "${sources[@]}" | xargs -P "$(nproc)" -n 4 clang-tidy -p "$build" --quiet || status=1
  printf '%s\n' "${windows_sources[@]}" | xargs -P "$(nproc)" -n 4 clang-tidy -p "$work/win64" --quiet || status=1
} >"$work/tidy.log" 2>&1
findings=$(grep -cE '(warning|error): ' "$work/tidy.log" || true)
echo "lint: clang-tidy: $findings findings in $((${#sources[@]} + ${#windows_sources[@]})) files" \
     "(${#windows_sources[@]} of them for Windows)"
[ "$findings" -eq 0 ] || { grep -E -A3 '(warning|error): ' "$work/tidy.log"; status=1; }

unused=$(cppcheck --quiet --enable=unusedFunction --inline-suppr --std=c++20 -I . \
           host framework bridge dll/entry.cpp dll/load_hooks_headless.cpp dll/dll_main_win32.cpp \
           platform/*.cpp platform/headless platform/win32 tests/headless 2>&1 |
         grep -E '\[unusedFunction\]' || true)
echo "lint: cppcheck: $(printf '%s' "$unused" | grep -c . || true) functions nothing calls"
[ -z "$unused" ] || { echo "$unused"; status=1; }
exit $status
