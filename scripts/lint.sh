#!/usr/bin/env bash
# Static checks of the product's code (the layers platform, host, framework,
# bridge, dll; the headless backend and the tests' steering of it, which plays
# the message loop, stand in for Win32, whose sources need the Windows
# headers): clang-tidy with the checks of .clang-tidy, and
# cppcheck for functions nothing calls. Needs build/native/compile_commands.json
# (cmake --preset native). Exit status 1 on any finding.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/native}
[ -f "$build/compile_commands.json" ] || { echo "lint: $build/compile_commands.json is missing" >&2; exit 2; }

sources=(host/*.cpp framework/*.cpp bridge/*.cpp dll/entry.cpp dll/load_hooks_headless.cpp
         platform/*.cpp platform/headless/*.cpp tests/headless/*.cpp)
status=0

tidy_log=$(mktemp)
trap 'rm -f "$tidy_log"' EXIT
printf '%s\n' "${sources[@]}" | xargs -P "$(nproc)" -n 4 clang-tidy -p "$build" --quiet >"$tidy_log" 2>&1 || status=1
findings=$(grep -cE '(warning|error): ' "$tidy_log" || true)
echo "lint: clang-tidy: $findings findings in ${#sources[@]} files"
[ "$findings" -eq 0 ] || { grep -E -A3 '(warning|error): ' "$tidy_log"; status=1; }

unused=$(cppcheck --quiet --enable=unusedFunction --inline-suppr --std=c++20 -I . \
           host framework bridge dll/entry.cpp dll/load_hooks_headless.cpp platform/*.cpp platform/headless \
           tests/headless 2>&1 |
         grep -E '\[unusedFunction\]' || true)
echo "lint: cppcheck: $(printf '%s' "$unused" | grep -c . || true) functions nothing calls"
[ -z "$unused" ] || { echo "$unused"; status=1; }
exit $status
