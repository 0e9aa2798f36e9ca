#!/usr/bin/env bash
# Builds the program and starts it. Arguments are passed on to tobrel.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
tobrel_install_packages

cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DTOBREL_TESTS=OFF -DTOBREL_BENCH=OFF
cmake --build build/release -j "$(nproc)"
exec build/release/src/app/tobrel "$@"
