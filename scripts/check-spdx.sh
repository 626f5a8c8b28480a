#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Lists every source file (C++, CMake, shell, Python) whose opening lines lack
# the licence identifier, and fails if there is one.
# Usage: scripts/check-spdx.sh [--fix]
#   --fix  inserts the identifier as the first comment line instead: after a
#          "#!" line, as "# ..." in CMake, shell and Python, "// ..." in C++.
set -euo pipefail
cd "$(dirname "$0")/.."

tag='SPDX-License-Identifier: Apache-2.0'
fix=false
case "${1:-}" in
  --fix) fix=true ;;
  '') ;;
  *) echo "usage: $0 [--fix]" >&2; exit 2 ;;
esac

# Tracked files and new ones not yet added, less what .gitignore excludes.
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  list() { git ls-files -z --cached --others --exclude-standard; }
else
  list() { find . -path ./build -prune -o -path ./.git -prune -o -type f -printf '%P\0'; }
fi

# Prints the comment marker of a source file, or nothing for other files.
marker() {
  case "$1" in
    *.cpp | *.cc | *.cxx | *.c | *.h | *.hpp) echo '//' ;;
    CMakeLists.txt | */CMakeLists.txt | *.cmake | *.sh | *.bash | *.py) echo '#' ;;
    packaging/completion/*) echo '#' ;;
    *) [ -f "$1" ] && head -c 2 "$1" | grep -q '^#!' && echo '#' ;;
  esac
  return 0
}

missing=()
while IFS= read -r -d '' file; do
  [ -f "$file" ] || continue
  m=$(marker "$file")
  [ -n "$m" ] || continue
  head -n 3 "$file" | grep -q "$tag" && continue
  missing+=("$file")
  if $fix; then
    if head -n 1 "$file" | grep -q '^#!'; then
      sed -i "1a $m $tag" "$file"
    elif [ -s "$file" ]; then
      sed -i "1i $m $tag" "$file"
    else
      echo "$m $tag" >"$file"
    fi
  fi
done < <(list)

if [ ${#missing[@]} -eq 0 ]; then
  echo "check-spdx: every source file carries the licence identifier"
  exit 0
fi
if $fix; then
  echo "check-spdx: added the identifier to:"
  printf '  %s\n' "${missing[@]}"
  exit 0
fi
echo "check-spdx: no \"$tag\" in the first lines of:" >&2
printf '  %s\n' "${missing[@]}" >&2
echo "check-spdx: run scripts/check-spdx.sh --fix to add it" >&2
exit 1
