#!/usr/bin/env bash
# Builds everything and runs every test. The last line is CTest's summary.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
tobrel_install_packages

jobs=$(nproc)

# The core must build without Qt: a Qt dependency creeping into it breaks here.
cmake -S . -B build/core-only -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DTOBREL_GUI=OFF -DTOBREL_TESTS=OFF -DTOBREL_BENCH=OFF -DTOBREL_WERROR=ON
cmake --build build/core-only -j "$jobs"

cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTOBREL_WERROR=ON
cmake --build build/test -j "$jobs"

export QT_QPA_PLATFORM=offscreen
ctest --test-dir build/test --output-on-failure -j "$jobs"
