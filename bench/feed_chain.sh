#!/usr/bin/env bash
# The whole chain with the feed's maps, measured: a Release build of tobrel,
# tobrel-feed and feed_chain_measure (tests/e2e/), then the Noto recording
# played ROUNDS times (default 3) at its real spacing through a local Wolfx
# stand-in, the feed drawing its pictures, tobrel posting to X, Misskey,
# Mastodon and Bluesky on the local test service. Prints per destination the
# median and worst delay from the message at the feed to the post at the
# service, and each process's processor time and peak resident memory.
# Usage: bench/feed_chain.sh [ROUNDS]
set -euo pipefail
cd "$(dirname "$0")/.."
build=build/bench-chain
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTOBREL_BENCH=OFF "${launcher[@]}" >/dev/null
cmake --build "$build" -j "$(nproc)" --target tobrel tobrel-feed feed_chain_measure >/dev/null
# The programs' own log lines go to standard error; the figures to standard output.
QT_QPA_PLATFORM=offscreen "$build/tests/e2e/feed_chain_measure" "${1:-3}" 2>/dev/null
