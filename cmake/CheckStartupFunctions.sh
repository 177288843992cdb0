#!/usr/bin/env bash
# Checks that the start-up function list still names the built code: at
# least four fifths of its names must be defined in the given programs and
# libraries, or the list has drifted from the code and places little.
#
#   CheckStartupFunctions.sh LIST NM FILE...
set -euo pipefail
list=$1 nm=$2
shift 2
built="$(mktemp)" names="$(mktemp)"
trap 'rm -f "$built" "$names"' EXIT
for file in "$@"; do "$nm" --defined-only --format=just-symbols "$file"; done | LC_ALL=C sort -u >"$built"
LC_ALL=C sort -u "$list" | grep . >"$names" || true
listed=$(wc -l <"$names")
found=$(LC_ALL=C comm -12 "$names" "$built" | wc -l)
echo "$found of the $listed functions in $(basename "$list") are built"
if (( listed == 0 || found * 5 < listed * 4 )); then
  echo "too few: run scripts/startup-order on a release build, then rebuild" >&2
  exit 1
fi
