#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need. Safe to run again: it asks apt
# only for what is missing.
set -euo pipefail

packages=(
    build-essential cmake ninja-build pkg-config git
    juce-modules-source libpng-dev libjpeg-dev zlib1g-dev libfreetype-dev
    libgtest-dev libbenchmark-dev libsleef-dev
    clang-14 libfuzzer-14-dev libclang-rt-14-dev
    xvfb xauth libxdamage-dev
    # the peer that tools/peer_benchmark.py times beside the bundle
    calf-plugins lilv-utils
)

missing=()
for package in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done

if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
    sudo_cmd=(sudo)
fi

export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
