#!/usr/bin/env bash
# Writes, in the current folder, the pages of three runs for the offline
# browser check (offline_pages.js): the outcome report of the item-covariate
# example, the MCEM results page of the MCEM example, and the HTML listing
# (FILE.HTM and the copy) of a run with OUTPUT=HTML; lists them in pages.txt.
#   write_pages.sh <pellam> <source folder>
set -euo pipefail
pellam=$1 src=$2
cp "$src/examples/covariate.txt" "$src/examples/covariate.dat" \
   "$src/examples/mcem.txt" "$src/examples/mcem.dat" .
cp "$src/tests/e2e/html_listing/files/model.txt" "$src/tests/e2e/html_listing/files/items.dat" .
for model in covariate.txt mcem.txt model.txt; do
  "$pellam" IN="$model" LEN=4000000 >/dev/null </dev/null || { echo "FAIL: $model ended with $?"; exit 1; }
done
printf '%s\n' covariate.html mcem.html model.html model.HTM FILE.HTM >pages.txt
