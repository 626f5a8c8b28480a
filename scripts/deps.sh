#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Installs what radioset needs on Debian 12, skipping what is already there.
# Usage: scripts/deps.sh [build|test|screenshot|package]...
set -euo pipefail

build=(cmake ninja-build g++ mold pkgconf qt6-base-dev qt6-serialport-dev qt6-svg-dev qt6-tools-dev qt6-l10n-tools
  qt6-translations-l10n fonts-wqy-microhei)
test=(libgtest-dev clang-tidy clang libclang-rt-14-dev bash-completion ser2net python3-serial openssl)
screenshot=(xvfb xauth imagemagick)
package=(dpkg-dev file help2man lintian appstream desktop-file-utils)

wanted=("${build[@]}")
for set in "$@"; do
  case "$set" in
    build) ;;
    test) wanted+=("${test[@]}") ;;
    screenshot) wanted+=("${screenshot[@]}") ;;
    package) wanted+=("${package[@]}") ;;
    *) echo "deps.sh: unknown set '$set'" >&2; exit 2 ;;
  esac
done

missing=()
for p in "${wanted[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
echo "Installing: ${missing[*]}"
"${sudo[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
