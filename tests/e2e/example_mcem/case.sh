# The MCEM example (examples/mcem.txt: normal-ogive items
# P(x = 1) = Phi(lambda_j theta - tau_j)) recovers its generating values:
# the kappa lines give each item's tau and lambda; MCEM lists no standard
# errors, so the sampling SDs of the design (tests/gen/examples_spread.sh:
# the estimates of 40 further samples) stand for them, and at least 90 % of
# the 16 values lie within two SDs of the generating values. The estimate
# tables go on from them (B = -1.7 tau, a = 1.7 lambda) to the maximum of the
# logistic likelihood they print: ESTIMATE=MML on the same data gives the
# same -2 log L and estimates.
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
# The run ends by its stop rule within the example's iteration limit, the
# kappa lines at the normal-ogive maximum (tests/gen/mcem_example_fit.R):
# thresholds and loadings within 0.02 of it; the tables at the logistic
# maximum, below the listing's figure at the normal-ogive maximum (14183.648
# there: the -2 log L the run once printed with CONVERGED).
expect_converged mcem.out
ref="$CASE_DIR/../../data/MCEM/example_fit.txt"
paste -d' ' <(grep '^kappa' mcem.out) <(grep -v '^#\|^listing' "$ref") |
  awk 'NF != 7 { print "bad row: " $0; bad = 1; next }
       { if (($3 - $7)^2 > 0.02^2 || ($4 - $6)^2 > 0.02^2) {
           printf "item %d: threshold %.2f (%.3f), loading %.2f (%.3f)\n", $2, $3, $7, $4, $6; bad = 1 } }
       END { exit bad }' >maximum.txt || fail "kappa lines off the maximum: $(cat maximum.txt)"
sed 's/ESTIMATE=MCEM;/ESTIMATE=MML;/' mcem.txt >mml.txt
run_pellam IN=mml.txt LEN=4000000
expect_status 0
expect_converged mml.out
m2ll() { awk '/-2 LOG LIKELIHOOD FUNCTION/ { print $5 }' "$1"; }
at_max=$(awk '$1 == "listing" { print $2 }' "$ref")
awk -v a="$(m2ll mcem.out)" -v b="$(m2ll mml.out)" -v c="$at_max" 'BEGIN { exit !((a - b)^2 <= 0.01^2 && a < c - 0.1) }' ||
  fail "-2 log L $(m2ll mcem.out), MML $(m2ll mml.out), at the normal-ogive maximum $at_max"
paste -d' ' <(item_rows mcem.out | awk '$2 <= 2 { printf "%s%s", $3, ($2 == 2 ? "\n" : " ") }') \
  <(item_rows mml.out | awk '$2 <= 2 { printf "%s%s", $3, ($2 == 2 ? "\n" : " ") }') | tee pairs.txt |
  awk '{ if (NF != 4 || ($1 - $3)^2 > 0.01^2 || ($2 - $4)^2 > 0.01^2) { print; bad = 1 } } END { exit bad }' \
  >tables.txt || fail "the tables are not MML's: $(cat tables.txt)"
[[ $(wc -l <pairs.txt) -eq 8 ]] || fail "not 8 item rows: $(cat pairs.txt)"
