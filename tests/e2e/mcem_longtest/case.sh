# ESTIMATE=MCEM on a long test: 600 cases, 32 multiple-choice items drawn
# with guessing, so that the normal-ogive model departs from the easy items
# (tests/gen/mcem_longtest.R). The run stops by its score test well before a
# limit of 100 iterations, and a limit of 200 changes nothing; every
# threshold and loading (the table's B and a over 1.7) lies within 0.5
# standard errors of the normal-ogive maximum, and -2 log L near the
# listing's figure there. With thresholds taken from the marginal
# proportions the loading of the easy item 8 grew without end (1.49 after
# 100 iterations, 3.81 after 200, against 0.98 with s.e. 0.18 at the
# maximum) and -2 log L with it (22170.8, 22219.0 against 22165.4): such a
# drift never passes the score test.
cp "$CASE_DIR/../../data/MCEM/longtest.dat" items.dat
ref="$CASE_DIR/../../data/MCEM/longtest_fit.txt"
listing_ref=$(awk '$1 == "listing" { print $2 }' "$ref")
m2ll() { awk '/-2 LOG LIKELIHOOD FUNCTION/ { print $5 }' "$1"; }
rows() { awk '/B_1 +a_1/ { on = 1; next } on && $3 == "2PL" { print $4, $5 } on && /VARIANCE/ { exit }' "$1"; }
converged_at() { awk '/ESTIMATION CONVERGED AT/ { print $4 }' "$1"; }

for it in 100 200; do
  run_pellam IN=iter$it.txt LEN=8000000
  expect_status 0
  expect_complete_listing iter$it.out
  n=$(converged_at iter$it.out)
  [[ -n $n ]] && ((n < 100)) || fail "iter$it: not converged within 100 iterations"
  [[ $(rows iter$it.out | wc -l) -eq 32 ]] || fail "iter$it: not 32 item rows"
  # every estimate within 0.5 s.e. of the maximum
  paste -d' ' <(rows iter$it.out) <(grep -v '^#\|^listing' "$ref") |
    awk 'NF != 7 { print "bad row: " $0; bad = 1; next }
         { tau = -$1 / 1.7; lam = $2 / 1.7
           gt = (tau - $5) / $7; gl = (lam - $4) / $6
           if (gt * gt > 0.25 || gl * gl > 0.25) {
             printf "item %d: threshold %.3f (%.2f s.e.), loading %.3f (%.2f s.e.)\n", $3, tau, gt, lam, gl
             bad = 1 } }
         END { exit bad }' || fail "iter$it: estimates off the maximum"
  # -2 log L near the figure at the maximum
  awk -v a="$(m2ll iter$it.out)" -v b="$listing_ref" 'BEGIN { exit !(a - b < 1.0 && b - a < 1.0) }' ||
    fail "iter$it: -2 log L $(m2ll iter$it.out) against $listing_ref at the maximum"
done
# the higher limit changes nothing
[[ $(converged_at iter200.out) == "$(converged_at iter100.out)" && $(m2ll iter200.out) == "$(m2ll iter100.out)" ]] ||
  fail "limits 100 and 200 differ: $(converged_at iter100.out) / $(converged_at iter200.out) iterations"
