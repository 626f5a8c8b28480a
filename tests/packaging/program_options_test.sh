#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Each program answers --version with its name and the release, and --help
# with its usage, both with exit code 0 and without a display: the window
# program must answer before it connects to one.
# Usage: program_options_test.sh VERSION RADIOSET RADIOSET_CLI RADIOSET_SIM
set -uo pipefail
version=$1
shift
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# A platform that cannot start without a display, and no display.
export QT_QPA_PLATFORM=xcb
unset DISPLAY WAYLAND_DISPLAY

for program in "$@"; do
  name=$(basename "$program")
  out=$(timeout 20 "$program" --version 2>&1)
  rc=$?
  [ $rc -eq 0 ] || fail "$name --version exits $rc: $out"
  [ "$(head -n 1 <<<"$out")" = "$name $version" ] || fail "$name --version prints '$out', not '$name $version'"

  out=$(timeout 20 "$program" --help 2>&1)
  rc=$?
  [ $rc -eq 0 ] || fail "$name --help exits $rc: $out"
  grep -q '^Usage: ' <<<"$out" || fail "$name --help prints no usage line: $out"
done

# The window's one start option of its own is listed.
out=$(timeout 20 "$1" --help 2>&1)
grep -q -- '^  --factory ' <<<"$out" || fail "$(basename "$1") --help does not list --factory: $out"

echo "$((2 * $# * 2 + 1 - failures)) passed, $failures failed"
[ $failures -eq 0 ]
