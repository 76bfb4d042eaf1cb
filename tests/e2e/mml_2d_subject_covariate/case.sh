# Two traits and a subject covariate whose effect joins the slope each item
# has (tests/gen/mml_2d_subject_covariate.py: 200 cases of 20 2PL items, the
# covariate 0..9; ITEM1-10 on F1, ITEM11-20 on F2): the gradient by that
# effect moves each item's predictor by the node of its own trait, so every
# estimator ends CONVERGED at one of the local maxima R's BFGS reaches on
# the stated likelihood from its starts (files/r_maximum.txt, from
# tests/gen/mml_2d_subject_covariate_ref.R); the likelihood has several. A
# gradient through another trait's node, or a term on a slope the item does
# not have, ends at none of them.
maxima=$(awk '$1 !~ /^#/ { print $2 }' r_maximum.txt)
[[ -n $maxima ]] || fail "no reference maximum"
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
  hit=0
  for want in $maxima; do
    awk -v g="$got" -v w="$want" 'BEGIN { d = g - w; exit !(d * d <= 0.0001) }' && hit=1
  done
  [[ $hit -eq 1 ]] || fail "OPT=$opt: -2 log L $got, none of R's maxima" $maxima
done
