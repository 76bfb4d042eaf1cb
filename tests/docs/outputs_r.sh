#!/usr/bin/env bash
# The R code of docs/outputs.md reads the files the examples write: every
# ```r block names in its first line ("# files of: pellam IN=model.txt") the
# example whose files it reads; the example is run in a scratch copy of
# examples/ and the block by Rscript there, which must end without an error
# (the blocks check what they read with stopifnot). Skipped without Rscript.
#   outputs_r.sh <pellam> <source folder> <scratch folder>
set -u
pellam=$1 source=$2 scratch=$3
command -v Rscript >/dev/null || { echo "SKIP: Rscript is not installed"; exit 77; }
rm -rf "$scratch" && mkdir -p "$scratch" && cp -r "$source/examples/." "$scratch/" && cd "$scratch" || exit 1
awk '/^```r$/ { n++; f = sprintf("block%02d.R", n); on = 1; next }
     /^```$/ && on { on = 0; close(f); next }
     on { print > f }' "$source/docs/outputs.md"
blocks=(block*.R)
[[ -f ${blocks[0]} ]] || { echo "FAIL: no R code in docs/outputs.md"; exit 1; }
declare -A ran=()
for block in "${blocks[@]}"; do
  model=$(sed -n '1s/^# files of: pellam IN=\([A-Za-z0-9_]*\.txt\)$/\1/p' "$block")
  [[ -n $model ]] || { echo "FAIL: $block does not name its example: $(head -n 1 "$block")"; exit 1; }
  if [[ -z ${ran[$model]-} ]]; then
    "$pellam" IN="$model" LEN=4000000 >"${model%.txt}.window" 2>&1 ||
      { echo "FAIL: pellam IN=$model ended with status $?"; exit 1; }
    ran[$model]=1
  fi
  Rscript --vanilla "$block" >"$block.log" 2>&1 ||
    { echo "FAIL: the R code for $model:"; cat "$block"; echo "---"; cat "$block.log"; exit 1; }
done
echo "PASS: ${#blocks[@]} R blocks"
