#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Builds radioset and runs every test twice: an optimised build with warnings
# as errors, then a debug build with AddressSanitizer and UndefinedBehavior-
# Sanitizer; runs clang-tidy over our sources, checks the licence identifier
# of every source file, builds the Debian package and checks it with lintian
# and the desktop-entry and AppStream validators, and runs each fuzz target
# for 30 s. Installs the packages it needs first.
#
# The tests spend most of their time waiting on modules, timers and other
# programs, so the work that only needs the processors runs beside them at
# the lowest priority: clang-tidy and the sanitizer and fuzz builds beside
# the first test run, the fuzz targets beside the second. A test that wants a
# processor gets it first.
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

# Work beside the stage in the foreground: its output goes to a log, shown
# when it is waited for; its time is its own.
logs=build/test-logs
rm -rf "$logs" && mkdir -p "$logs"
declare -A side_pid side_started
beside() {
  local name=$1
  shift
  side_started[$name]=$SECONDS
  # A group of its own, so that stopping it stops what it started.
  setsid nice -n 19 "$@" >"$logs/$name.log" 2>&1 &
  side_pid[$name]=$!
}
wait_for() {
  local name=$1 status=0
  stage "$name (beside, waited for)"
  wait "${side_pid[$name]}" || status=$?
  unset "side_pid[$name]"
  side_names+=("$name")
  side_seconds+=($((SECONDS - side_started[$name])))
  if [ "$status" -ne 0 ]; then
    cat "$logs/$name.log"
    echo "$name failed (exit $status); its log: $logs/$name.log" >&2
    exit "$status"
  fi
  tail -n 12 "$logs/$name.log"
}
side_names=()
side_seconds=()
stop_side_work() {
  for pid in "${side_pid[@]}"; do kill -- "-$pid" 2>/dev/null || true; done
}
trap 'stop_side_work; print_stage_times' EXIT
print_stage_times() {
  stage ""
  echo "== stage times"
  for k in "${!stage_names[@]}"; do
    printf '%6d s  %s\n' "${stage_seconds[$k]}" "${stage_names[$k]}"
  done
  for k in "${!side_names[@]}"; do
    printf '%6d s  %s, beside the tests\n' "${side_seconds[$k]}" "${side_names[$k]}"
  done
  printf '%6d s  in all\n' "$SECONDS"
}

stage "packages"
scripts/deps.sh build test package

stage "licence identifiers"
scripts/check-spdx.sh
stage "layers"
scripts/check-layers.sh

export QT_QPA_PLATFORM=offscreen

stage "ci: build"
cmake --preset ci >/dev/null
cmake --build --preset ci

stage "ci: test"
beside clang-tidy scripts/tidy.sh build/ci
beside "asan: build" sh -c 'cmake --preset asan >/dev/null && cmake --build --preset asan'
beside "fuzz: build" scripts/fuzz.sh build
ctest --preset ci --parallel 2

# The ci build has the release's install rules, so packaging it costs no
# second build.
stage "package: lintian, desktop-file-validate, appstreamcli"
scripts/package.sh ci >/dev/null
deb=$(ls build/ci/radioset_*.deb)
# Clean means silent: any error or warning is printed, and so is a lintian
# that cannot run.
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

wait_for clang-tidy
wait_for "asan: build"
wait_for "fuzz: build"

stage "asan: test"
beside fuzz scripts/fuzz.sh 30
# The sanitizer's tests wait even more than the first run's (its programs
# start slower): three at once keep the processors busier, the fuzz targets
# taking what is left.
ctest --preset asan --parallel 3
wait_for fuzz
