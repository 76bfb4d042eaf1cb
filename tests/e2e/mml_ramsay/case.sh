# A Ramsay-curve latent density (cubic, 12 coefficients, 15 nodes) on
# skewed theta, by L-BFGS-B (OPT=1) and EM (OPT=2). On 15 nodes the curves
# are every positive density on the 13 interior nodes, and the likelihood's
# supremum puts no mass on some of them: it is approached as coefficients
# grow without bound, never reached, and only its value is identified
# (tests/gen/mml_ramsay_ref.R finds it independently of the program).
# Held: -2 log L of each method within 0.01 above it for EM and 0.2 for
# L-BFGS-B (whose gradient test, on the mean gradient per case, ends the
# creep along the unbounded direction some 0.18 short: the last 0.16 took
# ten times the walks), never below it (a value below the
# supremum would be a likelihood other than the one stated), the methods
# within 0.2 of each other in -2 log L and within 0.01 in every item
# parameter as printed on the standardised curve, and twelve finite
# coefficients. Neither end point is a maximum of finite coefficients: both
# end MAY NOT, naming a grid point off which the curve takes the weight
# (they said CONVERGED; L-BFGS-B now goes on from 0.18 above the supremum
# to within 0.02 of it).
# In the sanitizer stage curve_files reaches the curve EM and mml_ramsay_short
# the curve L-BFGS-B.
want=$(awk '$1 == "mml_ramsay" { print $2 }' "$CASE_DIR/../../data/estimation/mml_ref.txt")
for m in lb em; do
  run_pellam IN=$m.txt LEN=4000000
  expect_status 0
  got=$(awk '/-2 LOG LIKELIHOOD FUNCTION/ { print $5 }' $m.out)
  grep -q "^  SOLVER STOPPED: THE CURVE TAKES THE WEIGHT OFF THE POINT " $m.out ||
    fail "$m: $(grep -m1 '^  ESTIMATION' $m.out) $(grep -m1 'SOLVER STOPPED' $m.out)"
  above=0.01
  [[ $m == lb ]] && above=0.2
  awk -v a="$got" -v b="$want" -v up="$above" 'BEGIN { d = a - b; exit !(d <= up && d >= -0.01) }' ||
    fail "$m: -2 log L '$got', supremum $want"
  awk '/^ KNOTS +11 +12/ { getline; n += NF; for (i = 1; i <= NF; i++) if ($i !~ /^-?[0-9]+\.[0-9]+$/) bad = 1; next }
       /^ KNOTS +1 +2 / { getline; n += NF; for (i = 1; i <= NF; i++) if ($i !~ /^-?[0-9]+\.[0-9]+$/) bad = 1 }
       END { exit !(n == 12 && !bad) }' $m.out || fail "$m: the twelve coefficients are not all printed"
done
awk '/-2 LOG LIKELIHOOD FUNCTION/ { v[FILENAME] = $5 }
     /^ +[0-9]+  ITEM[0-9]+ +2PL / && !seen[FILENAME, $1]++ { B[FILENAME, $1] = $4; a[FILENAME, $1] = $5 }
     END {
       d = v["lb.out"] - v["em.out"]
       if (d > 0.2 || d < -0.2) { print "-2 log L", v["lb.out"], v["em.out"]; exit 1 }
       for (j = 1; j <= 10; j++) {
         if (!((("lb.out", j) in B) && (("em.out", j) in B))) { print "missing item", j; exit 1 }
         if ((B["lb.out", j] - B["em.out", j])^2 > 1e-4 || (a["lb.out", j] - a["em.out", j])^2 > 1e-4) {
           print "item", j, B["lb.out", j], B["em.out", j], a["lb.out", j], a["em.out", j]; exit 1 }
       }
     }' lb.out em.out || fail "L-BFGS-B and EM disagree"
