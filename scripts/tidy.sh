#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# clang-tidy over the project's own sources (checks in .clang-tidy), using
# the compile commands of a configured build (default build/ci).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/ci}
[ -f "$build/compile_commands.json" ] || { echo "tidy.sh: configure $build first" >&2; exit 2; }
# The build's precompiled headers are GCC's, which clang cannot read: the
# checks see each file with the headers it includes itself, which also
# catches a file that compiles only thanks to the precompiled ones.
db="$build/tidy"
mkdir -p "$db"
python3 - "$build/compile_commands.json" "$db/compile_commands.json" <<'PY'
import json, re, sys
entries = json.load(open(sys.argv[1]))
for entry in entries:
    entry["command"] = re.sub(r" -Winvalid-pch| -include \S*cmake_pch\.hxx", "", entry["command"])
json.dump(entries, open(sys.argv[2], "w"), indent=0)
PY
git ls-files '*.cpp' | grep -E '^(core|ends|window|cli|sim|apps)/' |
  xargs -P "$(nproc)" -n 4 clang-tidy -p "$db" --quiet 2>/dev/null
echo "clang-tidy: clean"
