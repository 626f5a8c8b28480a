#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# The generated manual pages carry what --help alone would not give them:
# each names its release and the other programs, and radioset-cli's has the
# exit-code table and examples. The pages come from --help at build time, so
# this fails when --help loses a part the page relies on.
# Every option of radioset-cli's table is listed exactly once in its page,
# under the heading of its section, with its help whole.
# Usage: manpages_test.sh MAN_DIR RADIOSET_CLI_TABLE
set -uo pipefail
dir=$1
table=$("$2" options) || { echo "FAIL: $2 options"; exit 1; }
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
for code in 0 1 2 3 4 5 6 7; do
  expect radioset-cli.1 "^$code\$" "entry for exit code $code"
done
expect radioset-cli.1 '^\.SH EXAMPLES' "EXAMPLES section"
expect radioset-cli.1 '^radioset\\-cli plan write' "plan write example"

# The page's option entries as "HEADING<tab>TAG<tab>TEXT", roff taken out.
entries=$(awk '
  function plain(s) { gsub(/\\f[BIRP]/, "", s); gsub(/\\[,\/]/, "", s); gsub(/\\-/, "-", s); gsub(/\\e/, "\\", s); return s }
  function flush() { if (tag != "") print heading "\t" tag "\t" text; tag = ""; text = ""; entry = 0 }
  /^\.SS / { flush(); heading = plain($0); sub(/^\.SS "?/, "", heading); sub(/"$/, "", heading); next }
  /^\.SH / { flush(); heading = ""; next }
  /^\.TP/ { flush(); entry = 1; next }
  /^\./ { flush(); next }
  entry && tag == "" { tag = plain($0); next }
  entry { text = text (text == "" ? "" : " ") plain($0) }
  END { flush() }' "$dir/radioset-cli.1")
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

echo "$((checks - failures)) passed, $failures failed"
[ $failures -eq 0 ]
