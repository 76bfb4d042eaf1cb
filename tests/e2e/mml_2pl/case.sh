# Direct MML (L-BFGS-B) on simulated data reaches the maximum of the marginal
# likelihood: the -2 log L of the last iteration equals, within 0.01, that of
# an independent maximisation of the same likelihood (tests/gen/mml_ref.R).
run_pellam IN=model.txt LEN=4000000
expect_status 0
expect_line " General MML Model Check Passed!"
expect_line " General Optimizer Method Check Passed!"
expect_line " End of Estimation using General Optimizer"
want=$(awk '$1 == "mml_2pl" { print $2 }' "$CASE_DIR/../../data/estimation/mml_ref.txt")
got=$(grep '^Iteration:' .stdout | tail -n 1 | sed 's/.*Loglikelihood://')
[[ -n $want && -n $got ]] || fail "no -2 log L (reference '$want', run '$got')"
awk -v a="$got" -v b="$want" 'BEGIN { d = a - b; exit !(d <= 0.01 && d >= -0.01) }' ||
  fail "-2 log L $got, independent maximum $want"
