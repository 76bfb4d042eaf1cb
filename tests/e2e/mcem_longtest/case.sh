# ESTIMATE=MCEM on a long test: 600 cases, 32 multiple-choice items drawn
# with guessing, so that the normal-ogive model departs from the easy items
# (tests/gen/mcem_longtest.R). The run stops by its score test and reaches
# the maximum of the logistic likelihood of its tables well before a limit
# of 100 iterations, and a limit of 200 changes nothing; every threshold and
# loading of the kappa lines lies within 0.5 standard errors of the
# normal-ogive maximum, and -2 log L of the tables within 0.01 of
# ESTIMATE=MML's on the same data (22163.324; 1.7 times the normal-ogive
# maximum gives 22165.364, where the run once said CONVERGED). With
# thresholds taken from the marginal proportions the loading of the easy
# item 8 grew without end (1.49 after 100 iterations, 3.81 after 200,
# against 0.98 with s.e. 0.18 at the maximum): such a drift never passes
# the score test.
cp "$CASE_DIR/../../data/MCEM/longtest.dat" items.dat
ref="$CASE_DIR/../../data/MCEM/longtest_fit.txt"
m2ll() { awk '/-2 LOG LIKELIHOOD FUNCTION/ { print $5 }' "$1"; }
converged_at() { awk '/ESTIMATION CONVERGED AT/ { print $4 }' "$1"; }

sed 's/ESTIMATE=MCEM;/ESTIMATE=MML;/' iter100.txt >mml.txt
run_pellam IN=mml.txt LEN=8000000
expect_status 0
grep -q 'ESTIMATION CONVERGED AT' mml.out || fail "MML not converged"
for it in 100 200; do
  run_pellam IN=iter$it.txt LEN=8000000
  expect_status 0
  expect_complete_listing iter$it.out
  n=$(converged_at iter$it.out)
  [[ -n $n ]] && ((n < 100)) || fail "iter$it: not converged within 100 iterations"
  [[ $(grep -c '^kappa' iter$it.out) -eq 32 ]] || fail "iter$it: not 32 kappa lines"
  # every kappa value within 0.5 s.e. of the normal-ogive maximum
  paste -d' ' <(sed -n 's/^kappa *//p' iter$it.out) <(grep -v '^#\|^listing' "$ref") |
    awk 'NF != 8 || $1 != $4 { print "bad row: " $0; bad = 1; next }
         { tau = $2; lam = $3
           gt = (tau - $6) / $8; gl = (lam - $5) / $7
           if (gt * gt > 0.25 || gl * gl > 0.25) {
             printf "item %d: threshold %.2f (%.2f s.e.), loading %.2f (%.2f s.e.)\n", $1, tau, gt, lam, gl
             bad = 1 } }
         END { exit bad }' || fail "iter$it: kappa lines off the maximum"
  # -2 log L of the tables at MML's maximum
  awk -v a="$(m2ll iter$it.out)" -v b="$(m2ll mml.out)" 'BEGIN { exit !(a - b <= 0.01 && b - a <= 0.01) }' ||
    fail "iter$it: -2 log L $(m2ll iter$it.out) against MML's $(m2ll mml.out)"
done
# the higher limit changes nothing
[[ $(converged_at iter200.out) == "$(converged_at iter100.out)" && $(m2ll iter200.out) == "$(m2ll iter100.out)" ]] ||
  fail "limits 100 and 200 differ: $(converged_at iter100.out) / $(converged_at iter200.out) iterations"
