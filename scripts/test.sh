#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Builds radioset and runs every test twice: an optimised build with warnings
# as errors, then a debug build with AddressSanitizer and UndefinedBehavior-
# Sanitizer; runs clang-tidy over our sources, checks the licence identifier
# of every source file, builds the Debian package and checks it with lintian
# and the desktop-entry and AppStream validators, and runs each fuzz target
# for 30 s. Installs the packages it needs first.
set -euo pipefail
cd "$(dirname "$0")/.."

# Each stage's time, printed together at the end (and on the way out of a
# failure), so that a slow stage is seen at once.
stage_names=()
stage_seconds=()
stage_started=$SECONDS
stage_name=""
stage() {
  [ -z "$stage_name" ] || { stage_names+=("$stage_name"); stage_seconds+=($((SECONDS - stage_started))); }
  stage_name=$1
  stage_started=$SECONDS
  [ -z "$1" ] || echo "== $1"
}
print_stage_times() {
  stage ""
  echo "== stage times"
  for k in "${!stage_names[@]}"; do
    printf '%6d s  %s\n' "${stage_seconds[$k]}" "${stage_names[$k]}"
  done
  printf '%6d s  in all\n' "$SECONDS"
}
trap print_stage_times EXIT

stage "packages"
scripts/deps.sh build test package

stage "licence identifiers"
scripts/check-spdx.sh
stage "layers"
scripts/check-layers.sh

export QT_QPA_PLATFORM=offscreen
for preset in ci asan; do
  stage "$preset: build"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset"
  stage "$preset: test"
  ctest --preset "$preset" --parallel 2
  if [ "$preset" = ci ]; then
    stage "clang-tidy"
    scripts/tidy.sh build/ci
    # The ci build has the release's install rules, so packaging it costs
    # no second build.
    stage "package: lintian, desktop-file-validate, appstreamcli"
    scripts/package.sh ci >/dev/null
    deb=$(ls build/ci/radioset_*.deb)
    # Clean means silent: any error or warning is printed, and so is a
    # lintian that cannot run.
    findings=$(lintian "$deb" 2>&1 | grep -v 'running with root privileges' || true)
    [ -z "$findings" ] || { echo "$findings" >&2; echo "lintian: the package is not clean" >&2; exit 1; }
    root=build/ci/package-root
    rm -rf "$root" && dpkg-deb -x "$deb" "$root"
    for doc in README.md.gz changelog.gz copyright; do
      [ -f "$root/usr/share/doc/radioset/$doc" ] || { echo "the package has no /usr/share/doc/radioset/$doc" >&2; exit 1; }
    done
    for entry in "$root"/usr/share/applications/*.desktop; do
      findings=$(desktop-file-validate "$entry" 2>&1) || true
      [ -z "$findings" ] || { echo "$findings" >&2; exit 1; }
    done
    appstreamcli validate --no-net "$root"/usr/share/metainfo/*.metainfo.xml
    appstreamcli validate-tree --no-net "$root"
  fi
done

stage "fuzz"
scripts/fuzz.sh 30
