#!/usr/bin/env bash
# examples_spread.sh: the sampling spread of the estimates that three example
# analyses list without standard errors: the level-2 terms of
# examples/multilevel.txt (G00, G01 and the scale of U0), the normal-ogive
# thresholds and slopes of examples/mcem.txt (the kappa lines) and the
# rotated loadings and factor correlation of examples/factor.txt. Each design
# is drawn again 40 times by examples/simulate.py with seeds 1..40 and
# analysed by the model file as it stands; the standard deviation of each
# estimate over the 40 samples stands for its standard error in the example
# checks (tests/e2e/example_multilevel, example_mcem, example_factor). The
# scale of U0 spreads widely: each case integrates its own random parts, so
# the scale is told from the residual's only through the fixed item.
#
# Run from the repository root after a build:
#   bash tests/gen/examples_spread.sh build/pellam
# Writes tests/data/examples/spread.txt: "example name sd" lines.
set -euo pipefail
pellam=$(realpath "$1")
root=$PWD
out=$root/tests/data/examples/spread.txt
work=$(mktemp -d)
trap 'rm -rf "$work" "$work.txt"' EXIT
{
  echo "# sampling SDs over 40 samples of the example designs (tests/gen/examples_spread.sh)"
  for seed in $(seq 1 40); do
    cd "$work"
    rm -f ./*
    cp "$root/examples/multilevel.txt" "$root/examples/mcem.txt" "$root/examples/factor.txt" .
    python3 "$root/examples/simulate.py" --out . --seed "$seed" multilevel mcem factor
    for model in multilevel mcem factor; do
      "$pellam" IN=$model.txt LEN=4000000 >/dev/null
      awk -v example=$model -f "$root/tests/e2e/example_estimates.awk" $model.out | sed "s/^/$model /"
    done
  done | awk '{ n[$1 " " $2]++; s[$1 " " $2] += $3; ss[$1 " " $2] += $3 * $3 }
              END { for (k in n) printf "%s %.4f\n", k, sqrt((ss[k] - s[k] * s[k] / n[k]) / (n[k] - 1)) }' |
    sort -k1,1 -k2,2V
} >"$work.txt"
mv "$work.txt" "$out"
cat "$out"
