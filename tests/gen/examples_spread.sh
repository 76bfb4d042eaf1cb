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
trap 'rm -rf "$work"' EXIT
{
  echo "# sampling SDs over 40 samples of the example designs (tests/gen/examples_spread.sh)"
  for seed in $(seq 1 40); do
    cd "$work"
    rm -f ./*
    cp "$root/examples/multilevel.txt" "$root/examples/mcem.txt" "$root/examples/factor.txt" .
    python3 "$root/examples/simulate.py" --out . --seed "$seed" multilevel mcem factor
    for model in multilevel mcem factor; do "$pellam" IN=$model.txt LEN=4000000 >/dev/null; done
    awk '/MULTILEVEL MODEL ESTIMATIONS/ { on = 1 }
         on && /^    L2:    B0 / { print "multilevel G00", $3; print "multilevel G01", $4 }
         on && /^           U0 / { print "multilevel U0", $2 }' multilevel.out
    awk '/^kappa/ { print "mcem tau" $2, $3; print "mcem lambda" $2, $4 }' mcem.out
    # own loading and cross loading of each item, whichever order the
    # rotation gives the two factors
    awk '/FACTOR LOADINGS FROM DIRECT QUARTIMIN/ { on = 1; next }
         on && $2 ~ /^ITEM/ { j = $1; l1[j] = $3; l2[j] = $4; if (j == 8) on = 0 }
         /FACTOR CORRELATIONS FOR ROTATED/ { c = 1 }
         c && $1 == "F2" { r = $2; c = 0 }
         END { flip = l2[1] > l1[1]
               for (j = 1; j <= 8; j++) {
                 own = (j <= 4) != flip ? l1[j] : l2[j]; cross = (j <= 4) != flip ? l2[j] : l1[j]
                 print "factor own" j, own; print "factor cross" j, cross }
               print "factor r", r }' factor.out
  done | awk '{ n[$1 " " $2]++; s[$1 " " $2] += $3; ss[$1 " " $2] += $3 * $3 }
              END { for (k in n) printf "%s %.4f\n", k, sqrt((ss[k] - s[k] * s[k] / n[k]) / (n[k] - 1)) }' |
    sort -k1,1 -k2,2V
} >"$out"
cat "$out"
