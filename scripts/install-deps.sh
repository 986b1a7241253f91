#!/usr/bin/env bash
# Installs what the build and the tests need, only what is missing (Boost.Beast
# and nlohmann/json for the web bridge, Chromium and Node.js for its tests).
# The Wine prefix of the build tree is scripts/wine-prefix.sh's (make deps runs
# both; make test and make demo make the prefix while the trees build).
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(cmake ninja-build g++ make googletest libgtest-dev libgmock-dev libbenchmark-dev
          g++-mingw-w64-x86-64-posix wine64 clang libclang-rt-14-dev
          libifcplusplus-dev libboost-dev locales zip unzip python3 clang-tidy cppcheck
          mono-mcs mono-runtime python3-pytest python3-pip
          wixl msitools nlohmann-json3-dev chromium nodejs)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  scripts/quietly.sh build/install-deps.log "Installing packages: ${missing[*]}" \
    bash -c 'apt-get update -qq && apt-get install -y -qq --no-install-recommends "$@"' - "${missing[@]}"
fi

# IFC++ reads nothing unless an en_US.UTF-8 locale exists.
if ! locale -a 2>/dev/null | grep -qi '^en_US\.utf-\?8$'; then
  sed -i 's/^# *en_US.UTF-8 UTF-8/en_US.UTF-8 UTF-8/' /etc/locale.gen
  grep -q '^en_US.UTF-8 UTF-8' /etc/locale.gen || echo 'en_US.UTF-8 UTF-8' >> /etc/locale.gen
  locale-gen >/dev/null
fi
