#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Drives the bash completion of radioset-cli as bash does on Tab, against the
# real program: commands, each command's options, option values, COM names
# from `radioset-cli ports`, plan files; every option that --help names is
# offered by some command, and each command offers exactly the options the
# program's table gives it, so that none of them can drift apart.
# Usage: completion_test.sh COMPLETION_FILE RADIOSET_CLI RADIOSET_CLI_TABLE
set -uo pipefail
completion=$(realpath "$1")
cli=$(realpath "$2")
table=$("$3" options) || { echo "FAIL: $3 options"; exit 1; }
framework=/usr/share/bash-completion/bash_completion
[ -r "$framework" ] || { echo "SKIP: bash-completion is not installed"; exit 77; }
# shellcheck disable=SC1090
source "$framework"
# shellcheck disable=SC1090
source "$completion"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/ports" "$work/plans" "$work/plans/old"
# Numbers above 300 belong to no kernel device name, so only these links
# can give them.
ln -s /dev/null "$work/ports/COM5007"
ln -s /dev/null "$work/ports/COM5009"
touch "$work/plans/site.ini" "$work/plans/sheet.csv" "$work/plans/notes.txt"
cd "$work/plans" || exit 1

# Completes the command line $1 (the cursor at its end) and prints the
# candidates sorted, one a line.
complete_line() {
  local line="$cli $1"
  read -ra COMP_WORDS <<<"$line"
  [[ $line == *' ' ]] && COMP_WORDS+=("")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMP_LINE=$line
  COMP_POINT=${#line}
  COMPREPLY=()
  _radioset_cli
  printf '%s\n' "${COMPREPLY[@]}" | sed '/^$/d' | sort
}

failures=0
checks=0
while IFS='|' read -r line expected; do
  [ -n "$line" ] || continue
  checks=$((checks + 1))
  got=$(complete_line "$line" | tr '\n' ' ' | sed 's/ $//')
  want=$(tr ' ' '\n' <<<"$expected" | sed '/^$/d' | sort | tr '\n' ' ' | sed 's/ $//')
  if [ "$got" != "$want" ]; then
    echo "FAIL: '$line' offers '$got', expected '$want'"
    failures=$((failures + 1))
  fi
done <<EOT
 |ports detect get set plan apply capture verify station test trim rssi
pl|plan
plan |read write export import
--|--help --version
get --link-folder $work/ports --port COM500|COM5007 COM5009
set --link-folder=$work/ports --port COM500|COM5007 COM5009
get --port $work/ports/COM500|$work/ports/COM5007 $work/ports/COM5009
get --port COM7 --j|--json
set --port COM7 --p|--parity --port --power
set --port COM7 --mode |transparent frame-head
detect --baud 19|19200
set --serial-parity |none odd even
ports --|--json --link-folder
plan read --port COM7 -o |old site.ini sheet.csv
plan write --port COM7 |old site.ini sheet.csv
plan write --port COM7 --v|--verify
verify |old site.ini sheet.csv
apply site.ini --f|--failed-in
plan export |old site.ini
plan import |old sheet.csv
plan export site.ini -|-o --output --separator
plan export site.ini --separator |comma semicolon tab
plan import sheet.csv --output |old site.ini sheet.csv
apply --port COM7 |old site.ini sheet.csv
capture --port COM7 -o |old site.ini sheet.csv
station |old site.ini sheet.csv
station site.ini --g|--grace
station site.ini --port au|auto
rssi --port COM7 --m|--min
rssi --port COM7 --plot |notes.txt old site.ini sheet.csv
trim --port COM7 --k|--khz
EOT

# Every option --help names is offered after some command.
offered=$(for command in ports detect get set 'plan read' 'plan write' 'plan export' 'plan import' apply capture verify station test trim rssi; do complete_line "$command -"; done; complete_line "-")
for option in $("$cli" --help | grep -oE '(^|[ [])--?[a-z][a-z-]*' | sed 's/^[ [ ]*//' | sort -u); do
  checks=$((checks + 1))
  grep -qx -- "$option" <<<"$offered" || { echo "FAIL: $option from --help is never offered"; failures=$((failures + 1)); }
done

# Each command (and the command line without one, "-" in the table) offers
# exactly its options.
while IFS= read -r command; do
  checks=$((checks + 1))
  want=$(awk -F'\t' -v c="$command" '{ n = split($3, cs, ","); for (i = 1; i <= n; i++) if (cs[i] == c) print $1 }' <<<"$table" |
    tr ' ' '\n' | sort | tr '\n' ' ')
  if [ "$command" = - ]; then line=-; else line="$command -"; fi
  got=$(complete_line "$line" | tr '\n' ' ')
  [ "$got" = "$want" ] || { echo "FAIL: '$line' offers '$got', the table gives '$want'"; failures=$((failures + 1)); }
done < <(cut -f3 <<<"$table" | tr ',' '\n' | sort -u)

echo "$((checks - failures)) passed, $failures failed"
[ $failures -eq 0 ]
