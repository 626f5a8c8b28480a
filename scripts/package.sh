#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Builds the Debian package build/release/radioset_<version>_<arch>.deb.
# Install it with: sudo apt install ./build/release/radioset_*.deb
# Usage: scripts/package.sh [PRESET]   (default release; the test command
# packages its ci build, which has the same install rules)
set -euo pipefail
cd "$(dirname "$0")/.."
preset=${1:-release}
scripts/deps.sh build package
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset"
rm -f build/"$preset"/radioset_*.deb
(cd build/"$preset" && cpack -G DEB)
ls build/"$preset"/radioset_*.deb
