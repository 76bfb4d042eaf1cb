# The unconstrained minimiser (NEWTON 3) and sequential quadratic programming
# (NEWTON 7) start where L-BFGS-B starts (no slope at 0, graded thresholds
# apart and kept ordered) and reach the maximum of the marginal likelihood
# that an independent maximisation found (tests/gen/mml_ref.R): -2 log L
# within 0.01 on the 2PL and the graded set of the L-BFGS-B cases. The
# convergence line tells how the solver stopped.
for o in 3 7; do
  for m in binary graded; do
    key=mml_2pl
    [[ $m == graded ]] && key=mml_graded
    run_pellam IN=$m$o.txt LEN=4000000
    expect_status 0
    want=$(awk -v k="$key" '$1 == k { print $2 }' "$CASE_DIR/../../data/estimation/mml_ref.txt")
    got=$(awk '/-2 LOG LIKELIHOOD FUNCTION/ { print $5 }' $m$o.out)
    awk -v a="$got" -v b="$want" 'BEGIN { d = a - b; exit !(d <= 0.01 && d >= -0.01) }' ||
      fail "NEWTON $o on $m: -2 log L '$got', independent maximum $want"
    if grep -q "ESTIMATION MAY NOT CONVERG AT" $m$o.out; then
      grep -q "^  SOLVER STOPPED: " $m$o.out || fail "NEWTON $o on $m: no reason for the stop"
    else
      grep -q "^  ESTIMATION CONVERGED AT" $m$o.out || fail "NEWTON $o on $m: no convergence line"
    fi
  done
done
# The graded thresholds of every item stay ordered (B_1 > B_2 > B_3 in the
# intercept form of the logit aθ + B).
for f in graded3.out graded7.out; do
  awk '/^ +[1-6]  ITEM[1-6] +GRM / && !seen[$1]++ { n++; if (!($4 > $5 && $5 > $6)) bad = 1 }
       END { exit !(n == 6 && !bad) }' $f || fail "$f: thresholds out of order"
done
