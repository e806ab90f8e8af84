#!/usr/bin/env bash
# Installs the dependencies, builds the plug-in, installs CorvalinPro.vst3 into ~/.vst3 and
# loads the installed bundle in our command-line host to show what a host sees.
set -euo pipefail
cd "$(dirname "$0")/.."

tools/install-dependencies.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build --parallel "$(nproc)"
cmake --install build
build/tools/corvalin-host "$HOME/.vst3/CorvalinPro.vst3"
