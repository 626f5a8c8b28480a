#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# clang-tidy over the project's own sources (checks in .clang-tidy), using
# the compile commands of a configured build (default build/ci).
#
# The checks walk every declaration a file sees, Qt's and the standard
# library's included: for one of our files that is nine tenths of the work.
# So the files of one library are checked together, up to sixteen, as one
# unit that includes them; each file's findings are reported under its own
# name all the same. Pass file names to check those alone, one by one.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/ci}
shift || true
[ -f "$build/compile_commands.json" ] || { echo "tidy.sh: configure $build first" >&2; exit 2; }
db="$build/tidy"
mkdir -p "$db"
# The build's precompiled headers are GCC's, which clang cannot read: the
# checks see each file with the headers it includes itself, which also
# catches a file that compiles only thanks to the precompiled ones.
python3 - "$build/compile_commands.json" "$db" "$PWD" "$@" <<'PY'
import json, os, re, subprocess, sys

source_db, db, root, only = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4:]
ours = [f for f in subprocess.check_output(["git", "ls-files", "*.cpp"], text=True).split()
        if re.match(r"(core|ends|window|cli|sim|apps)/", f)]
entries = {os.path.relpath(e["file"], root): e for e in json.load(open(source_db))}

def clean(command):
    return re.sub(r" -Winvalid-pch| -include \S*cmake_pch\.hxx", "", command)

units = []
if only:
    for name in only:
        entry = dict(entries[os.path.relpath(os.path.abspath(name), root)])
        entry["command"] = clean(entry["command"])
        units.append(entry)
else:
    # A unit includes its files through links named .part, so that the
    # include of an implementation file is not itself a finding; the links
    # keep each file's folders in their path, which the header filter and
    # the reader go by.
    by_target = {}
    for name in ours:
        entry = entries.get(name)
        if entry is None:
            continue
        target = re.search(r" -o \S*CMakeFiles/([^/ ]+)\.dir/", entry["command"]).group(1)
        by_target.setdefault(target, []).append(name)
    largest = 16
    for target, names in sorted(by_target.items()):
        command = clean(entries[names[0]]["command"])
        for first in range(0, len(names), largest):
            part = names[first:first + largest]
            unit = os.path.join(root, db, "units", f"{target}-{first // largest}.cpp")
            os.makedirs(os.path.dirname(unit), exist_ok=True)
            lines = []
            for name in part:
                link = os.path.join(root, db, "units", "src", name + ".part")
                os.makedirs(os.path.dirname(link), exist_ok=True)
                if os.path.lexists(link):
                    os.remove(link)
                os.symlink(os.path.join(root, name), link)
                lines.append(f'#include "{link}"\n')
            with open(unit, "w") as out:
                out.writelines(lines)
            units.append({"directory": entries[names[0]]["directory"], "file": unit,
                          "command": command.replace(entries[names[0]]["file"], unit)})
json.dump(units, open(os.path.join(db, "compile_commands.json"), "w"), indent=0)
# The largest units first, so that the last to finish is a short one.
sizes = {u["file"]: open(u["file"]).read().count("\n") if "/units/" in u["file"] else 1 for u in units}
with open(os.path.join(db, "units.txt"), "w") as out:
    out.writelines(f"{u['file']}\n" for u in sorted(units, key=lambda u: -sizes[u["file"]]))
PY
# Findings name the file itself, not the link a unit reached it by.
links="$PWD/$db/units/src/"
xargs -P "$(nproc)" -n 1 clang-tidy -p "$db" --quiet < "$db/units.txt" 2>/dev/null |
  sed -e "s#$links\\([^:]*\\)\\.part#\\1#g"
echo "clang-tidy: clean"
