#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Mutation check: plants each fault listed in scripts/mutants.txt, one at a
# time, and runs the tests that must catch it. A fault the tests miss
# (SURVIVED) shows a missing test; one whose text is no longer in its file
# exactly once (stale) needs its entry brought up to date.
#
# The faults go into a scratch copy of the work tree, build/mutate/src,
# refreshed from the work tree (committed or not) at every run, with its own
# build, build/mutate/build, configured with the ci preset. Both are kept
# between runs, and each mutated file is put back after its mutant: a mutant
# costs the rebuild of its own file and the relinking of the test programs
# it runs, never a full build (the first run builds everything once). The
# work tree itself is never touched; the programs in build/mutate/build are
# left as the last mutant built them, so run the tests in a build of your own.
#
# The tests for a mutant, stopping at the first failure:
#   1. the programs its "tests" field names: the area's own, which catch
#      its faults soonest; there the window's code has its window test
#      (form_module_commands_test), the network transport its tests on
#      127.0.0.1 (serial_rfc2217_test and _hostile_test), the
#      CLI its in-process tests (cli_test, and cli_many_test for the exit
#      codes of several ports and of a lost network port);
#   2. every program labelled "unit" and not "slow", "network", "ser2net",
#      "pyserial" or "process": they need no display, network or other
#      program and take seconds in all.
# Left out, unless a mutant names them: the window tests of other areas,
# the network tests, and the slow, process, ser2net and pyserial tests,
# which take minutes or outside programs and check end to end what the
# ones above check closer to the code. Each program runs directly (not
# through ctest), all its cases in one process, under MUTATE_TIME_LIMIT
# for the whole mutant; a mutant that makes the tests run past it counts
# as caught (the result says "time limit").
#
# Before the mutants, the same programs run on the tree as it is: when they
# fail there, no mutant's result would mean anything, and the run stops.
#
# Not part of scripts/test.sh: a full run rebuilds once per mutant.
#
# Usage: scripts/mutate.sh [--check | --list | --no-baseline] [id...]
#   id...          only these mutants (default: all of the list)
#   --check        only tell whether each mutant still applies; no build
#   --list         print the ids with their files and exit
#   --no-baseline  skip the run on the unmutated tree (when iterating on
#                  one mutant whose tests just passed there)
# Environment: MUTATE_TIME_LIMIT seconds for one mutant's tests (default
# 300), MUTATE_JOBS build jobs (default 2).
# Exit status: 0 when every mutant was caught; 1 when one survived, was
# stale or did not build; 2 for bad use, a malformed list, or tests that
# fail on the unmutated tree.
set -euo pipefail
# "&" in a replacement text is C++, not the matched text.
shopt -u patsub_replacement 2>/dev/null || true
cd "$(dirname "$0")/.."
root=$PWD

list=scripts/mutants.txt
work=$root/build/mutate
src=$work/src
build=$work/build
logs=$work/logs
limit=${MUTATE_TIME_LIMIT:-300}
jobs=${MUTATE_JOBS:-2}
export QT_QPA_PLATFORM=offscreen

die() {
  echo "mutate.sh: $*" >&2
  exit 2
}

mode=run
baseline=1
wanted=()
for arg in "$@"; do
  case "$arg" in
    --check) mode=check ;;
    --list) mode=list ;;
    --no-baseline) baseline=0 ;;
    -*) die "unknown option $arg (see the head of this script)" ;;
    *) wanted+=("$arg") ;;
  esac
done
[[ "$limit" =~ ^[0-9]+$ ]] && [ "$limit" -gt 0 ] || die "MUTATE_TIME_LIMIT '$limit': expected seconds"

# --- the list --------------------------------------------------------------

ids=()
declare -A m_file m_from m_to m_tests m_why
fields=(id file from to tests why)

# Ends the block read so far: every field present, the id new.
end_block() {
  local -n block=$1
  [ ${#block[@]} -gt 0 ] || return 0
  local f
  for f in "${fields[@]}"; do
    [ -n "${block[$f]:-}" ] || die "$list: the block ending at line $2 has no '$f'"
  done
  local id=${block[id]}
  [[ "$id" =~ ^[a-z0-9][a-z0-9-]*$ ]] || die "$list: id '$id': use lower case letters, digits and '-'"
  [ -z "${m_file[$id]:-}" ] || die "$list: id '$id' is used twice"
  ids+=("$id")
  m_file[$id]=${block[file]}
  m_from[$id]=${block[from]}
  m_to[$id]=${block[to]}
  m_tests[$id]=${block[tests]}
  m_why[$id]=${block[why]}
  block=()
}

read_list() {
  [ -f "$list" ] || die "$list is missing"
  local -A current=()
  local line number=0
  while IFS= read -r line || [ -n "$line" ]; do
    number=$((number + 1))
    if [[ "$line" =~ ^[[:space:]]*$ ]]; then
      end_block current "$number"
      continue
    fi
    [[ "$line" == \#* ]] && continue
    [[ "$line" =~ ^([a-z]+):[[:space:]]*(.*[^[:space:]])[[:space:]]*$ ]] ||
      die "$list:$number: expected 'field: text'"
    local key=${BASH_REMATCH[1]} value=${BASH_REMATCH[2]}
    [[ " ${fields[*]} " == *" $key "* ]] || die "$list:$number: unknown field '$key'"
    [ -z "${current[$key]:-}" ] || die "$list:$number: '$key' given twice in one block"
    current[$key]=$value
  done <"$list"
  end_block current "$number"
}

read_list
selected=()
if [ ${#wanted[@]} -eq 0 ]; then
  selected=("${ids[@]}")
else
  for id in "${wanted[@]}"; do
    [ -n "${m_file[$id]:-}" ] || die "no mutant '$id' in $list (see --list)"
    selected+=("$id")
  done
fi

if [ "$mode" = list ]; then
  for id in "${selected[@]}"; do
    printf '%-48s %s\n' "$id" "${m_file[$id]}"
  done
  exit 0
fi

# How often `text` occurs in `file`, as exact text.
occurrences() {
  local content rest count=0
  [ -f "$1" ] || { echo 0; return; }
  IFS= read -r -d '' content <"$1" || true
  rest=$content
  while [[ "$rest" == *"$2"* ]]; do
    rest=${rest#*"$2"}
    count=$((count + 1))
  done
  echo "$count"
}

# Why a mutant does not apply to the file at `path`, or nothing when it does.
staleness() {
  local n
  n=$(occurrences "$1" "${m_from[$2]}")
  case "$n" in
    1) ;;
    0) echo "its text is no longer in ${m_file[$2]}" ;;
    *) echo "its text occurs $n times in ${m_file[$2]}" ;;
  esac
}

if [ "$mode" = check ]; then
  status=0
  for id in "${selected[@]}"; do
    why=$(staleness "$root/${m_file[$id]}" "$id")
    if [ -n "$why" ]; then
      printf '%-48s stale: %s\n' "$id" "$why"
      status=1
    else
      printf '%-48s applies\n' "$id"
    fi
  done
  exit $status
fi

# --- the scratch copy ------------------------------------------------------

mkdir -p "$src" "$logs"
# Only files that differ are copied, so that the build sees no change in
# the others. A copy gets a fresh time stamp, so a file left mutated by an
# interrupted run is rebuilt once it is put back.
echo "== scratch copy: $src"
while IFS= read -r -d '' f; do
  [ -f "$f" ] || continue
  if ! cmp -s "$f" "$src/$f"; then
    mkdir -p "$src/$(dirname "$f")"
    cp "$f" "$src/$f"
  fi
done < <(git ls-files -z --cached --others --exclude-standard)

if [ ! -f "$build/build.ninja" ]; then
  launcher=()
  command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  echo "== configuring $build (ci preset)"
  cmake -S "$src" -B "$build" --preset ci "${launcher[@]}" >"$logs/configure.log" 2>&1 ||
    { tail -n 30 "$logs/configure.log" >&2; die "configuring failed (log: $logs/configure.log)"; }
fi

# The test programs labelled "unit" and nothing that makes them slow or
# need more, from the label files the build writes. (A test labelled only
# "network", "slow" and the like is given "unit" as well.)
unit_programs=()
while IFS= read -r f; do
  labels=";$(sed -n 's/.*PROPERTIES LABELS "\([^"]*\)".*/\1/p' "$f");"
  [[ "$labels" == *";unit;"* ]] || continue
  [[ "$labels" =~ \;(slow|network|ser2net|pyserial|process)\; ]] && continue
  name=${f##*/}
  unit_programs+=("${name%_labels.cmake}")
done < <(find "$build/tests" -name '*_labels.cmake' | sort)
[ ${#unit_programs[@]} -gt 0 ] || die "no test program is labelled unit in $build"

# The programs of one mutant: its area's first, then the rest of "unit".
programs_of() {
  local p seen=" "
  for p in ${m_tests[$1]} "${unit_programs[@]}"; do
    [[ "$seen" == *" $p "* ]] && continue
    seen+="$p "
    echo "$p"
  done
}

build_targets() {
  local log=$1
  shift
  nice -n 5 cmake --build "$build" --parallel "$jobs" --target "$@" >>"$log" 2>&1
}

# Sets `path` to the built test program named $1.
declare -A program_paths
locate_program() {
  if [ -z "${program_paths[$1]:-}" ]; then
    program_paths[$1]=$(find "$build/tests" -type f -perm -u+x -name "$1" -print -quit)
    [ -n "${program_paths[$1]}" ] || die "test program $1 was not built (a wrong name in 'tests'?)"
  fi
  path=${program_paths[$1]}
}

# Runs programs until one fails, within `budget` seconds in all. Sets
# `outcome` to pass, failed or time, and `culprit` to what failed.
run_programs() {
  local log=$1 budget=$2 fail_fast=$3
  shift 3
  local deadline=$((SECONDS + budget)) p path left rc started
  outcome=pass
  culprit=
  for p in "$@"; do
    left=$((deadline - SECONDS))
    if [ "$left" -le 0 ]; then
      outcome=time
      culprit=$p
      return
    fi
    locate_program "$p"
    echo "== $p" >>"$log"
    rc=0
    started=$SECONDS
    (cd "$(dirname "$path")" && timeout --kill-after=10 "$left" "$path" --gtest_brief=1 $fail_fast) >>"$log" 2>&1 || rc=$?
    echo "== $p: exit $rc after $((SECONDS - started)) s" >>"$log"
    [ "$rc" -eq 0 ] && continue
    if [ "$rc" -eq 124 ] || [ "$rc" -eq 137 ]; then
      outcome=time
      culprit=$p
    else
      outcome=failed
      local first
      first=$(grep -m1 -o '^\[  FAILED  \] [^ ,]*' "$log" | sed 's/^\[  FAILED  \] //' || true)
      culprit="$p${first:+: $first}"
    fi
    return
  done
}

# --- the unmutated tree ----------------------------------------------------

needed=()
declare -A is_needed
for id in "${selected[@]}"; do
  for p in $(programs_of "$id"); do
    [ -n "${is_needed[$p]:-}" ] && continue
    is_needed[$p]=1
    needed+=("$p")
  done
done

echo "== building ${#needed[@]} test programs"
: >"$logs/baseline.log"
build_targets "$logs/baseline.log" "${needed[@]}" ||
  { tail -n 40 "$logs/baseline.log" >&2; die "the unmutated tree does not build (log: $logs/baseline.log)"; }
if [ "$baseline" = 1 ]; then
  echo "== the unmutated tree: ${needed[*]}"
  started=$SECONDS
  run_programs "$logs/baseline.log" 3600 "" "${needed[@]}"
  if [ "$outcome" != pass ]; then
    tail -n 40 "$logs/baseline.log" >&2
    die "the tests fail on the unmutated tree ($culprit; log: $logs/baseline.log)"
  fi
  echo "   passed in $((SECONDS - started)) s"
fi

# --- the mutants -----------------------------------------------------------

saved=$work/original
mutated=
restore() {
  if [ -n "$mutated" ]; then
    cp "$saved" "$src/$mutated"
    mutated=
  fi
}
trap restore EXIT
trap 'restore; exit 130' INT TERM

survived=()
stale=()
unbuilt=()
killed=0
total_start=$SECONDS
count=${#selected[@]}
n=0
printf '== %d mutants, at most %d s of tests each (logs: %s)\n' "$count" "$limit" "$logs"
for id in "${selected[@]}"; do
  n=$((n + 1))
  file=${m_file[$id]}
  log=$logs/$id.log
  : >"$log"
  start=$SECONDS
  result=
  detail=
  why=$(staleness "$src/$file" "$id")
  if [ -n "$why" ]; then
    result=stale
    detail=$why
    stale+=("$id")
  else
    cp "$src/$file" "$saved"
    mutated=$file
    IFS= read -r -d '' content <"$saved" || true
    printf '%s' "${content/"${m_from[$id]}"/"${m_to[$id]}"}" >"$src/$file"
    mapfile -t programs < <(programs_of "$id")
    read -r -a area <<<"${m_tests[$id]}"
    rest=("${programs[@]:${#area[@]}}")
    build_ok=1
    build_targets "$log" "${area[@]}" || build_ok=0
    if [ "$build_ok" = 1 ]; then
      run_programs "$log" "$limit" --gtest_fail_fast "${area[@]}"
      if [ "$outcome" = pass ] && [ ${#rest[@]} -gt 0 ]; then
        budget=$((limit - (SECONDS - start)))
        build_targets "$log" "${rest[@]}" || build_ok=0
        [ "$build_ok" = 0 ] || run_programs "$log" "$((budget > 0 ? budget : 1))" --gtest_fail_fast "${rest[@]}"
      fi
    fi
    if [ "$build_ok" = 0 ]; then
      result=build-failed
      detail="see $log"
      unbuilt+=("$id")
    else
      case "$outcome" in
        failed) result=killed; detail=$culprit; killed=$((killed + 1)) ;;
        time) result=killed; detail="time limit, in $culprit"; killed=$((killed + 1)) ;;
        pass) result=SURVIVED; detail=${m_why[$id]}; survived+=("$id") ;;
      esac
    fi
    restore
  fi
  printf '[%2d/%d] %-48s %-12s %4d s  %s\n' "$n" "$count" "$id" "$result" "$((SECONDS - start))" "$detail"
done

echo
printf '== %d killed, %d survived, %d stale, %d did not build, in %d s\n' \
  "$killed" "${#survived[@]}" "${#stale[@]}" "${#unbuilt[@]}" "$((SECONDS - total_start))"
for id in "${survived[@]}"; do
  printf 'SURVIVED %s (%s): %s\n' "$id" "${m_file[$id]}" "${m_why[$id]}"
done
for id in "${stale[@]}"; do
  printf 'stale    %s (%s)\n' "$id" "${m_file[$id]}"
done
for id in "${unbuilt[@]}"; do
  printf 'no build %s (log: %s)\n' "$id" "$logs/$id.log"
done
[ ${#survived[@]} -eq 0 ] && [ ${#stale[@]} -eq 0 ] && [ ${#unbuilt[@]} -eq 0 ]
