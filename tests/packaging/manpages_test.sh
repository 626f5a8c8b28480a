#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# The generated manual pages carry what --help alone would not give them:
# each names its release and the other programs, and radioset-cli's has the
# exit-code table and examples. The pages come from --help at build time, so
# this fails when --help loses a part the page relies on.
# Usage: manpages_test.sh MAN_DIR
set -uo pipefail
dir=$1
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

echo "$((checks - failures)) passed, $failures failed"
[ $failures -eq 0 ]
