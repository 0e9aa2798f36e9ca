#!/usr/bin/env bash
# Builds the Debian package into build/package/ (tobrel_<version>_<arch>.deb),
# installed with: apt install ./build/package/tobrel_*.deb
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
tobrel_install_packages

# The release build of run.sh, for the prefix the package installs into: an
# installed tobrel knows its bin folder from the build.
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DTOBREL_TESTS=OFF \
  -DTOBREL_BENCH=OFF -DCMAKE_INSTALL_PREFIX=/usr
cmake --build build/release -j "$(nproc)"

mkdir -p build/package
rm -f build/package/tobrel_*.deb
cpack --config build/release/CPackConfig.cmake -G DEB -B "$PWD/build/package"
rm -rf build/package/_CPack_Packages
ls -l build/package/tobrel_*.deb
