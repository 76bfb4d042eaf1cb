# Direct MML (L-BFGS-B) on simulated data reaches the maximum of the marginal
# likelihood: the -2 log L of the last iteration equals, within 0.01, that of
# an independent maximisation of the same likelihood (tests/gen/mml_ref.R).
run_pellam IN=model.txt LEN=4000000
expect_status 0
expect_line " General MML Model Check Passed!"
expect_line " General Optimizer Method Check Passed!"
expect_line " End of Estimation using General Optimizer"
expect_reference_fit mml_2pl
got=$GOT
# The estimate report: -2 log L of the last iteration with AIC, BIC and CAIC
# over 20 parameters and 1000 cases, then the item tables in both forms.
expect_file_line model.out "    A DICHOTOMOUS IRT MODEL"
expect_file_line model.out "             PARAMETER ESTIMATES -- MML/BFGS (LOGISTIC MODEL)"
fit=$(awk '/-2 LOG LIKELIHOOD FUNCTION/ { d = $5 } / ITEM AIC / { a = $3 } / ITEM BIC / { b = $3 }
           / ITEM CAIC / { c = $3 } END { print d, a, b, c }' model.out)
read -r d aic bic caic <<<"$fit"
awk -v g="$got" -v d="$d" -v a="$aic" -v b="$bic" -v c="$caic" 'BEGIN {
  ok = (d - g)^2 < 1e-6 && (a - d - 40)^2 < 4e-6 && (b - d - 20 * log(1000))^2 < 4e-6 &&
       (c - d - 20 * log(1000) - 20)^2 < 4e-6
  exit !ok }' || fail "fit lines '$fit' for -2 log L $got"
expect_file_line model.out "              ------------------LOGISTIC METRIC------------------"
expect_file_line model.out "    ITEM  NAMES     TYPE       B_1       a_1       f_1"
expect_file_line model.out "    ITEM  NAMES     TYPE       b_1       a_1       f_1"
grep -qE '^       1  ITEM1      2PL +-?[0-9]+\.[0-9]{3} +[0-9]+\.[0-9]{3} +0\.[0-9]{3}$' model.out ||
  fail "no 2PL row of ITEM1"
expect_file_line model.out "          Note: b = -B/a"
expect_file_line model.out " NOTE FOR BINARY MODEL"

# The same data as one row per distinct pattern with its count (CLUSTER=):
# the fit counts the 1000 cases the rows stand for, not the 381 rows, so the
# estimates and all four fit lines are those of the case-per-row data.
sort items.dat | uniq -c | awk '{ printf "%s%4d\n", $2, $1 }' >agg.dat
[[ $(wc -l <agg.dat) -eq 381 ]] || fail "$(wc -l <agg.dat) distinct patterns, expected 381"
run_pellam IN=agg.txt LEN=4000000
expect_status 0
report() {  # (the lines naming the files written name the listing's own)
  sed -n '/PARAMETER ESTIMATES/,/Execution begins/p' "$1" | grep -v 'Execution begins\| WRITTEN IN '
}
diff <(report model.out) <(report agg.out) >/dev/null || fail "aggregated: another estimate report"
