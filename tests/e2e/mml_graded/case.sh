# Direct MML (L-BFGS-B) on simulated data reaches the maximum of the marginal
# likelihood: the -2 log L of the last iteration equals, within 0.01, that of
# an independent maximisation of the same likelihood (tests/gen/mml_ref.R).
run_pellam IN=model.txt LEN=4000000
expect_status 0
expect_line " General MML Model Check Passed!"
expect_line " General Optimizer Method Check Passed!"
expect_line " End of Estimation using General Optimizer"
expect_reference_fit mml_graded
got=$GOT
# The estimate report: -2 log L of the last iteration with AIC, BIC and CAIC
# over 24 parameters and 800 cases, then the graded table.
expect_file_line model.out "    A POLYTOMOUS GRADED RESPONSE MODEL"
fit=$(awk '/-2 LOG LIKELIHOOD FUNCTION/ { d = $5 } / ITEM AIC / { a = $3 } / ITEM BIC / { b = $3 }
           / ITEM CAIC / { c = $3 } END { print d, a, b, c }' model.out)
read -r d aic bic caic <<<"$fit"
awk -v g="$got" -v d="$d" -v a="$aic" -v b="$bic" -v c="$caic" 'BEGIN {
  ok = (d - g)^2 < 1e-6 && (a - d - 48)^2 < 4e-6 && (b - d - 24 * log(800))^2 < 4e-6 &&
       (c - d - 24 * log(800) - 24)^2 < 4e-6
  exit !ok }' || fail "fit lines '$fit' for -2 log L $got"
expect_file_line model.out "    ITEM  NAMES     TYPE       B_1       B_2       B_3       a_1       f_1"
grep -qE '^       1  ITEM1      GRM( +-?[0-9]+\.[0-9]{3}){3} +[0-9]+\.[0-9]{3} +0\.[0-9]{3}$' model.out ||
  fail "no graded row of ITEM1"
expect_file_line model.out " NOTE FOR GRADED RESPONSE MODEL"
