#!/usr/bin/env bash
# The keyword check finds a gap: the reference with one keyword row of the
# SPECIFICATION section taken out (DATA) fails, naming the keyword.
#   check_finds_gap.sh <keyword_probe> <model-file.md> <scratch folder>
set -u
probe=$1 reference=$2 scratch=$3
mkdir -p "$scratch" || exit 1
grep -q '^| \*\*DA\*\*TA ' "$reference" || { echo "FAIL: no DATA row in $reference"; exit 1; }
grep -v '^| \*\*DA\*\*TA ' "$reference" >"$scratch/model-file.md"
"$probe" "$scratch/model-file.md" >"$scratch/probe.txt"
status=$?
[[ $status == 1 ]] || { echo "FAIL: status $status without the DATA row"; cat "$scratch/probe.txt"; exit 1; }
grep -q '^/SPECIFICATION: the parser takes DA as a keyword' "$scratch/probe.txt" ||
  { echo "FAIL: DA not named"; cat "$scratch/probe.txt"; exit 1; }
echo PASS
