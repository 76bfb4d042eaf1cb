# Two traits and a subject covariate whose effect joins the slope of each
# (tests/gen/mml_2d_subject_covariate.py: 200 cases of 20 2PL items, the
# covariate 0..9): the gradient by that effect moves every predictor by the
# sum of the nodes, so every estimator ends CONVERGED at the maximum R's
# BFGS reaches on the program's likelihood (files/r_maximum.txt, from
# tests/gen/mml_2d_subject_covariate_ref.R). With the first node's part
# alone L-BFGS-B stalled MAY NOT 0.18 above it and SQP 46 above it.
want=$(awk '$1 == "positive" { print $2 }' r_maximum.txt)
[[ -n $want ]] || fail "no reference maximum"
for opt in 1 2 3 7; do
  cat >"fit$opt.txt" <<END
/TITLE
Two traits, a subject covariate, OPT=$opt
/SPECIFICATION
DATA='items.dat'; VARIABLES=21; CASES=200; FORMAT='(21F1.0)';
/MODEL
ESTIMATE=MML; PARAMETER=2PL; BI=ITEM1-ITEM20; SC=ITEM21;
ITEM1-ITEM10 ON F1; ITEM11-ITEM20 ON F2;
/TECHNICAL
ITER=500; OPT=$opt;
/END
END
  run_pellam IN="fit$opt.txt" LEN=40000000
  expect_status 0
  verdict=$(grep -E '^  ESTIMATION (CONVERGED|MAY NOT)' "fit$opt.out" | tail -n 1)
  [[ $verdict == "  ESTIMATION CONVERGED AT"* ]] || fail "OPT=$opt: ${verdict:-no verdict}"
  got=$(awk '/-2 LOG LIKELIHOOD FUNCTION/ { print $NF; exit }' "fit$opt.out")
  awk -v g="$got" -v w="$want" 'BEGIN { d = g - w; exit !(d * d <= 0.0001) }' ||
    fail "OPT=$opt: -2 log L $got, R's maximum $want"
done
