# EM with a Ramsay-curve density (cubic, 7 coefficients) on 3000 cases of
# 25 2PL items. The end-point test judges the item parameters on the
# curve's own scale (the listing prints them re-expressed for the curve's
# mean and SD), and EM goes on from the lower points it finds. EM's change
# rule ended it 0.39 above the point that a descent on the same likelihood
# reaches from there, and said CONVERGED: now an end point is CONVERGED
# only within 0.01 of the lowest -2 log L that such a descent reaches from
# it, and a MAY NOT stands at a point that the descent lowers by more
# (tests/gen/mml_ramsay_em_ref.R, from the listing's estimates, table
# tests/data/estimation/mml_ramsay_em_ref.txt).
cat >em.txt <<'END'
/TITLE
25 2PL items, a Ramsay curve of 7 coefficients, EM
/SPECIFICATION
DATA='items.dat'; VARIABLES=25; CASES=3000; FORMAT='(25F1.0)';
/MODEL
ESTIMATE=MML; PARAMETER=2PL; BI=ITEM1-ITEM25; BSPLINE=3; KNOTS=7;
/TECHNICAL
ITER=300; OPT=2;
/END
END
run_pellam IN=em.txt LEN=40000000
expect_status 0
read -r _ _ lowest < <(awk '$1 == "em"' "$CASE_DIR/../../data/estimation/mml_ramsay_em_ref.txt")
got=$(listing_m2ll em.out)
if grep -q "^  ESTIMATION CONVERGED AT" em.out; then
  awk -v a="$got" -v b="$lowest" 'BEGIN { exit !(a <= b + 0.01) }' ||
    fail "CONVERGED at $got, $lowest reached from there"
else
  awk -v a="$got" -v b="$lowest" 'BEGIN { exit !(b < a - 0.01) }' ||
    fail "MAY NOT at $got, the lowest reached from there $lowest"
fi
