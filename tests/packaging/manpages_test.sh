#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# The generated manual pages carry what --help alone would not give them:
# each names its release and the other programs, and radioset-cli's has the
# exit-code table and examples. The pages come from --help at build time, so
# this fails when --help loses a part the page relies on.
# Every option of radioset-cli's table is listed exactly once in its page,
# under the heading of its section, with its help whole; so is every option
# radioset-sim's --help lists (its table's) in radioset-sim's page.
# Usage: manpages_test.sh MAN_DIR RADIOSET_CLI_TABLE RADIOSET_SIM
set -uo pipefail
dir=$1
table=$("$2" options) || { echo "FAIL: $2 options"; exit 1; }
sim=$3
failures=0
checks=0
expect() { # page, regular expression, what
  checks=$((checks + 1))
  grep -Eq "$2" "$dir/$1" || { echo "FAIL: $1 has no $3 (/$2/)"; failures=$((failures + 1)); }
}

for page in radioset.1 radioset-cli.1 radioset-sim.1; do
  expect "$page" '^\.SH NAME' "NAME section"
  expect "$page" '^\.SH DESCRIPTION' "DESCRIPTION section"
  expect "$page" '^\.SH "REPORTING BUGS"' "REPORTING BUGS section"
  expect "$page" '^\.TH [^ ]+ "1" ".*" "radioset(-cli|-sim)? [0-9]' "version in its title line"
done
expect radioset-cli.1 '^\.SS "Exit codes:"' "exit-code table"
for code in 0 1 2 3 4 5 6 7 8; do
  expect radioset-cli.1 "^$code\$" "entry for exit code $code"
done
expect radioset-cli.1 '^\.SH EXAMPLES' "EXAMPLES section"
expect radioset-cli.1 '^radioset\\-cli plan write' "plan write example"

# A page's option entries as "HEADING<tab>TAG<tab>TEXT", roff taken out.
page_entries() {
  awk '
  function plain(s) { gsub(/\\f[BIRP]/, "", s); gsub(/\\[,\/]/, "", s); gsub(/\\-/, "-", s); gsub(/\\e/, "\\", s); return s }
  function flush() { if (tag != "") print heading "\t" tag "\t" text; tag = ""; text = ""; entry = 0 }
  /^\.SS / { flush(); heading = plain($0); sub(/^\.SS "?/, "", heading); sub(/"$/, "", heading); next }
  /^\.SH / { flush(); heading = ""; next }
  /^\.TP/ { flush(); entry = 1; next }
  /^\./ { flush(); next }
  entry && tag == "" { tag = plain($0); next }
  entry { text = text (text == "" ? "" : " ") plain($0) }
  END { flush() }' "$1"
}

entries=$(page_entries "$dir/radioset-cli.1")
while IFS=$'\t' read -r _ tag _ section help; do
  checks=$((checks + 1))
  found=$(awk -F'\t' -v t="$tag" '$2 == t' <<<"$entries")
  if [ "$(grep -c . <<<"$found")" != 1 ]; then
    echo "FAIL: radioset-cli.1 lists '$tag' $(grep -c . <<<"$found") times, not once"
    failures=$((failures + 1))
  elif [ "$found" != "$section"$'\t'"$tag"$'\t'"$help" ]; then
    echo "FAIL: radioset-cli.1 has '$found', expected '$section<tab>$tag<tab>$help'"
    failures=$((failures + 1))
  fi
done <<<"$table"

# radioset-sim's --help entries as "TAG<tab>TEXT": the tag, two spaces or
# more, the help wrapped onto the lines below.
help=$("$sim" --help) || { echo "FAIL: $sim --help"; exit 1; }
help_entries=$(awk '
  function flush() { if (tag != "") print tag "\t" text; tag = ""; text = "" }
  /^  -/ {
    flush(); line = substr($0, 3); i = index(line, "  ")
    if (i == 0) { tag = line } else { tag = substr(line, 1, i - 1); text = substr(line, i); sub(/^ +/, "", text) }
    next
  }
  /^   +[^ ]/ && tag != "" { t = $0; sub(/^ +/, "", t); text = (text == "" ? t : text " " t); next }
  { flush() }
  END { flush() }' <<<"$help")
for option in port baud parity link-folder frequency-ack rfc2217 address idle-timeout verbose pace state tls-cert \
  tls-key tls-client-ca; do
  checks=$((checks + 1))
  grep -Eq -- "^--$option[[:space:]]" <<<"$help_entries" || { echo "FAIL: radioset-sim --help has no --$option"; failures=$((failures + 1)); }
done
entries=$(page_entries "$dir/radioset-sim.1")
while IFS=$'\t' read -r tag text; do
  checks=$((checks + 1))
  found=$(awk -F'\t' -v t="$tag" '$2 == t' <<<"$entries")
  if [ "$(grep -c . <<<"$found")" != 1 ]; then
    echo "FAIL: radioset-sim.1 lists '$tag' $(grep -c . <<<"$found") times, not once"
    failures=$((failures + 1))
  elif [ "$(cut -f3 <<<"$found")" != "$text" ]; then
    echo "FAIL: radioset-sim.1 has '$(cut -f2- <<<"$found")', --help has '$tag<tab>$text'"
    failures=$((failures + 1))
  fi
done <<<"$help_entries"

echo "$((checks - failures)) passed, $failures failed"
[ $failures -eq 0 ]
