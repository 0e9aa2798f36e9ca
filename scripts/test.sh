#!/usr/bin/env bash
# Builds everything and runs every test. The last line is CTest's summary.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
tobrel_install_packages
tobrel_install_node

jobs=$(nproc)

# The core must build without Qt: a Qt dependency creeping into it breaks here.
cmake -S . -B build/core-only -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DTOBREL_GUI=OFF -DTOBREL_TESTS=OFF -DTOBREL_BENCH=OFF -DTOBREL_WERROR=ON
cmake --build build/core-only -j "$jobs"
# And its layers stay in order: no header of twitter/ or net/ reaches up.
bash scripts/check_layers.sh

# The core and its unit tests without Qt, built with clang, AddressSanitizer
# and UndefinedBehaviorSanitizer, and the libFuzzer targets of every parser of
# outside input. A sanitizer report, a crash or a failed check fails here.
CC=clang CXX=clang++ cmake -S . -B build/sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_CXX_FLAGS=-O1 -DTOBREL_GUI=OFF -DTOBREL_BENCH=OFF -DTOBREL_WERROR=ON \
  -DTOBREL_SANITIZE=address,undefined -DTOBREL_FUZZ=ON
cmake --build build/sanitize -j "$jobs"
echo "== Unit tests with sanitizers"
time ctest --test-dir build/sanitize --output-on-failure -j "$jobs" -LE fuzz
echo "== Fuzz runs"
time ctest --test-dir build/sanitize --output-on-failure -j "$jobs" -L fuzz
# How far each target got.
grep -hE '^[0-9]+/[0-9]+ Testing: fuzz\.|^Done [0-9]+ runs' \
  build/sanitize/Testing/Temporary/LastTest.log || true

cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTOBREL_WERROR=ON
cmake --build build/test -j "$jobs"

export QT_QPA_PLATFORM=offscreen
ctest --test-dir build/test --output-on-failure -j "$jobs"
