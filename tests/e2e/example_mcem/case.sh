# The MCEM example (examples/mcem.txt: normal-ogive items
# P(x = 1) = Phi(lambda_j theta - tau_j)) recovers its generating values:
# the kappa lines give each item's tau and lambda; MCEM lists no standard
# errors, so the sampling SDs of the design (tests/gen/examples_spread.sh:
# the estimates of 40 further samples) stand for them, and at least 90 % of
# the 16 values lie within two SDs of the generating values. The estimate
# table restates them in the logistic metric: B = -1.7 tau, a = 1.7 lambda.
# shellcheck source=../examples.sh
source "$CASE_DIR/../examples.sh"
run_example mcem mcem.txt mcem.dat
[[ $(grep -c '^kappa' mcem.out) -eq 8 ]] || fail "not 8 kappa lines"
awk -v example=mcem -f "$CASE_DIR/../example_estimates.awk" mcem.out | while read -r name value; do
  j=${name#tau}; j=${j#lambda}
  case $name in tau*) want=$(awk -v j="$j" 'BEGIN { print -0.7 + 0.2 * (j - 1) }') ;;
                *) want=$(awk -v j="$j" 'BEGIN { print 0.5 + 0.1 * (j - 1) }') ;; esac
  echo "$name $value $(spread mcem "$name") $want"
done >recovered.txt
expect_recovered "thresholds and slopes" recovered.txt
paste -d' ' <(grep '^kappa' mcem.out) <(item_rows mcem.out | awk '$2 <= 2 { printf "%s%s", $3, ($2 == 2 ? "\n" : " ") }') |
  awk '{ if ((-1.7 * $3 - $5)^2 > 0.01^2 || (1.7 * $4 - $6)^2 > 0.01^2) { print; bad = 1 } } END { exit bad }' \
  >metric.txt || fail "the table is not 1.7 times the kappa lines: $(cat metric.txt)"
# The run ends by its stop rule within the example's iteration limit, at the
# normal-ogive maximum (tests/gen/mcem_example_fit.R): thresholds and
# loadings within 0.02 of it, and -2 log L within 0.2 of the listing's
# figure there.
expect_converged mcem.out
ref="$CASE_DIR/../../data/MCEM/example_fit.txt"
paste -d' ' <(item_rows mcem.out | awk '$2 <= 2 { printf "%s%s", $3, ($2 == 2 ? "\n" : " ") }') \
  <(grep -v '^#\|^listing' "$ref") |
  awk 'NF != 5 { print "bad row: " $0; bad = 1; next }
       { tau = -$1 / 1.7; lam = $2 / 1.7
         if ((tau - $5)^2 > 0.02^2 || (lam - $4)^2 > 0.02^2) {
           printf "item %d: threshold %.3f (%.3f), loading %.3f (%.3f)\n", $3, tau, $5, lam, $4; bad = 1 } }
       END { exit bad }' >maximum.txt || fail "estimates off the maximum: $(cat maximum.txt)"
m2ll=$(awk '/-2 LOG LIKELIHOOD FUNCTION/ { print $5 }' mcem.out)
at_max=$(awk '$1 == "listing" { print $2 }' "$ref")
awk -v a="$m2ll" -v b="$at_max" 'BEGIN { exit !((a - b)^2 < 0.2^2) }' ||
  fail "-2 log L $m2ll, at the maximum $at_max"
