#!/usr/bin/env bash
# The R code of docs/outputs.md reads the files the examples write: every
# ```r block names in its first line ("# files of: pellam IN=model.txt") the
# example whose files it reads; the block is run by Rscript in the folder
# where run_examples.sh ran every example, and must end without an error
# (the blocks check what they read with stopifnot). Skipped without Rscript.
#   outputs_r.sh <runs folder> <source folder> <scratch folder>
set -u
runs=$1 source=$2 scratch=$3
command -v Rscript >/dev/null || { echo "SKIP: Rscript is not installed"; exit 77; }
rm -rf "$scratch" && mkdir -p "$scratch" || exit 1
awk -v dir="$scratch" '/^```r$/ { n++; f = sprintf("%s/block%02d.R", dir, n); on = 1; next }
     /^```$/ && on { on = 0; close(f); next }
     on { print > f }' "$source/docs/outputs.md"
blocks=("$scratch"/block*.R)
[[ -f ${blocks[0]} ]] || { echo "FAIL: no R code in docs/outputs.md"; exit 1; }
cd "$runs" || exit 1
for block in "${blocks[@]}"; do
  model=$(sed -n '1s/^# files of: pellam IN=\([A-Za-z0-9_]*\.txt\)$/\1/p' "$block")
  [[ -n $model ]] || { echo "FAIL: $block does not name its example: $(head -n 1 "$block")"; exit 1; }
  [[ -f ${model%.txt}.window ]] || { echo "FAIL: $model is no example that was run"; exit 1; }
  Rscript --vanilla "$block" >"$block.log" 2>&1 ||
    { echo "FAIL: the R code for $model:"; cat "$block"; echo "---"; cat "$block.log"; exit 1; }
done
echo "PASS: ${#blocks[@]} R blocks"
