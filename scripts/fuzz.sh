#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Builds the libFuzzer targets with clang (build/fuzz) and runs each for the
# given duration (default 30 s), starting from the seed corpus in
# fuzz/corpus/<target> and the inputs earlier runs found. Prints each
# target's inputs per second. Fails when a target finds a crash, a
# sanitizer report or a broken invariant; the input that did it is kept in
# build/fuzz/artifacts/.
#
# Usage: scripts/fuzz.sh [duration] [target...]
#        scripts/fuzz.sh build      (builds every target and runs none)
#   duration: seconds, or a number with s, m or h ("90", "10m", "2h"); each
#   target gets the whole duration, as many at once as there are cores.
#   FUZZ_ASAN=0 builds without AddressSanitizer (build/fuzz-noasan): more
#   inputs per second for a long campaign; UBSan and the invariants stay.
set -euo pipefail
cd "$(dirname "$0")/.."

duration=${1:-30}
build_only=0
[ "$duration" = build ] && { build_only=1; duration=30; }
shift || true
case "$duration" in
  *h) seconds=$(( ${duration%h} * 3600 )) ;;
  *m) seconds=$(( ${duration%m} * 60 )) ;;
  *s) seconds=${duration%s} ;;
  *) seconds=$duration ;;
esac
if ! [[ "$seconds" =~ ^[0-9]+$ ]] || [ "$seconds" -lt 1 ]; then
  echo "fuzz.sh: duration '$duration': expected seconds, or a number with s, m or h" >&2
  exit 2
fi
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(fuzz_decoder fuzz_frames fuzz_codec fuzz_inifile fuzz_plan_csv fuzz_conversions fuzz_telnet)

build=build/fuzz
asan=ON
if [ "${FUZZ_ASAN:-1}" = 0 ]; then
  build=build/fuzz-noasan
  asan=OFF
fi
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S fuzz -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DRADIOSET_FUZZ_ASAN=$asan "${launcher[@]}" >/dev/null
cmake --build "$build" --target "${targets[@]}"
[ "$build_only" = 0 ] || exit 0

export QT_QPA_PLATFORM=offscreen
# No allocation stacks while fuzzing: recording one for every allocation
# costs a good part of the speed. A failing input is run once more with
# them (below), so the report still says where the memory came from.
export ASAN_OPTIONS="abort_on_error=1:detect_leaks=1:malloc_context_size=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp"

mkdir -p "$build/artifacts"

# One target, its report on stdout; fails when the target found a fault.
fuzz_one() {
  local target=$1
  local name=${target#fuzz_} work max_len dict timer units rss cpu
  work="$build/work/$name"
  mkdir -p "$work"
  # Inputs no longer than the format needs: the longest frame (259 bytes)
  # with noise around it; a frequency text; a Telnet burst of a few
  # negotiations and COM port commands (the target builds the longest
  # subnegotiations itself); a small INI text with names.
  case "$target" in
    # The stream cutter moves its buffer once 4 KiB are behind it; the
    # decoder's inputs reach past that, so the move is fuzzed too.
    fuzz_decoder) max_len=4608 ;;
    fuzz_frames) max_len=300 ;;
    fuzz_codec|fuzz_conversions) max_len=64 ;;
    fuzz_telnet) max_len=128 ;;
    *) max_len=512 ;;
  esac
  # A target's tokens, where its code is built without comparison tracing.
  dict=()
  [ -f "fuzz/$name.dict" ] && dict=(-dict="fuzz/$name.dict")
  echo "== $target: ${seconds}s"
  # New inputs go to the first folder; the seeds in the repository stay as
  # they are.
  # CPU time as well as wall time: on a shared machine the wall-time rate
  # says more about the neighbours than about the target.
  timer=()
  rm -f "$build/$name.time"
  touch "$build/$name.log.start"
  [ -x /usr/bin/time ] && timer=(/usr/bin/time -o "$build/$name.time" -f "%U %S")
  if ! "${timer[@]}" "$build/$target" "$work" "fuzz/corpus/$name" \
      -max_total_time="$seconds" -max_len="$max_len" "${dict[@]}" -timeout=20 -print_final_stats=1 \
      -artifact_prefix="$build/artifacts/$name-" 2>"$build/$name.log"; then
    tail -n 60 "$build/$name.log"
    for artifact in "$build/artifacts/$name-"*; do
      [ -f "$artifact" ] && [ "$artifact" -nt "$build/$name.log.start" ] || continue
      echo "== $target again on $artifact, with allocation stacks"
      ASAN_OPTIONS="abort_on_error=1:detect_leaks=1" "$build/$target" "$artifact" 2>&1 | tail -n 80 || true
    done
    echo "== $target FAILED (log: $build/$name.log)"
    return 1
  else
    units=$(sed -n 's/^stat::number_of_executed_units: *//p' "$build/$name.log")
    rss=$(sed -n 's/^stat::peak_rss_mb: *//p' "$build/$name.log")
    cpu=0
    [ -f "$build/$name.time" ] && cpu=$(awk '{ print $1 + $2 }' "$build/$name.time")
    awk -v t="$target" -v u="${units:-0}" -v s="$seconds" -v c="$cpu" -v r="${rss:-?}" 'BEGIN {
      printf "%s: %d inputs/s (%d inputs in %d s), %d inputs per CPU second, peak %s MB\n", t, u / s, u, s, (c > 0 ? u / c : 0), r }'
  fi
}

# As many targets at once as there are cores: each is one process on one
# core, so the run takes its duration times the targets over the cores.
# Reports come out whole, in the order of the targets.
at_once=$(nproc)
for target in "${targets[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$at_once" ]; do wait -n || true; done
  report="$build/${target#fuzz_}.report"
  rm -f "$report.failed"
  { fuzz_one "$target" || touch "$report.failed"; } >"$report" 2>&1 &
done
wait
status=0
for target in "${targets[@]}"; do
  report="$build/${target#fuzz_}.report"
  cat "$report"
  [ ! -e "$report.failed" ] || status=1
done
exit $status
