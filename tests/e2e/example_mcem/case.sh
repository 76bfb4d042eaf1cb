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
