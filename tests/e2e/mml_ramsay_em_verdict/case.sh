# EM and L-BFGS-B with a Ramsay-curve density (cubic, 7 coefficients) on
# 3000 cases of 25 2PL items. The end-point test judges the item parameters
# on the curve's own scale (the listing prints them re-expressed for the
# curve's mean and SD), and the estimators go on from the lower points it
# finds. Each must end CONVERGED within 0.01 of the lowest -2 log L that a
# descent on the same likelihood reaches from its end point
# (tests/gen/mml_ramsay_em_ref.R, from the listings' estimates, table
# tests/data/estimation/mml_ramsay_em_ref.txt). EM's first run creeps along
# a ridge where the curve takes the weight off the node -3.43 before the
# items have settled: its end point fails with the curve's reason, and the
# point it goes on to stands 0.29 above the maximum. EM then starts again
# from its start values with the curve held at the one nearest the normal
# until its stop test passes, frees it and goes on to the maximum (244
# cycles of both runs, within ITER 500), and keeps that end point, the
# better one. L-BFGS-B said CONVERGED 0.024 above the local maximum that
# the descent reaches from its end point, where the curvature probe,
# measuring the curve's tail coefficients in the items' units, missed the
# Newton step along the valley in which the curve and the slopes trade: it
# ends at that maximum.
for m in em lb; do
  opt="OPT=2; ITER=500;"
  [[ $m == lb ]] && opt="ITER=2000;"
  cat >$m.txt <<END
/TITLE
25 2PL items, a Ramsay curve of 7 coefficients, $m
/SPECIFICATION
DATA='items.dat'; VARIABLES=25; CASES=3000; FORMAT='(25F1.0)';
/MODEL
ESTIMATE=MML; PARAMETER=2PL; BI=ITEM1-ITEM25; BSPLINE=3; KNOTS=7;
/TECHNICAL
$opt
/END
END
  run_pellam IN=$m.txt LEN=40000000
  expect_status 0
  read -r _ _ lowest < <(awk -v m=$m '$1 == m' "$CASE_DIR/../../data/estimation/mml_ramsay_em_ref.txt")
  got=$(listing_m2ll $m.out)
  grep -q "^  ESTIMATION CONVERGED AT" $m.out ||
    fail "$m: MAY NOT at $got: $(grep -m1 'SOLVER STOPPED' $m.out)"
  awk -v a="$got" -v b="$lowest" 'BEGIN { exit !(a <= b + 0.01) }' ||
    fail "$m: CONVERGED at $got, $lowest reached from there"
done
