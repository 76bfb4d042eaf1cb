# ESTIMATE=MCEM on a long test: 600 cases, 32 multiple-choice items drawn
# with guessing, so that the normal-ogive model departs from the easy items
# (tests/gen/mcem_longtest.R). A run of 200 iterations repeats the 100 of the
# shorter run and goes on from there; over those last 100 -2 log L must not
# grow, it must stay near the listing's figure at the normal-ogive maximum,
# and every threshold and loading (the table's B and a over 1.7) must lie
# within 0.5 standard errors of that maximum. With thresholds taken from the
# marginal proportions the loading of the easy item 8 grew without end (1.49
# after 100 iterations, 3.81 after 200, against 0.98 with s.e. 0.18 at the
# maximum) and -2 log L with it (22170.8, 22219.0 against 22165.4).
cp "$CASE_DIR/../../data/MCEM/longtest.dat" items.dat
ref="$CASE_DIR/../../data/MCEM/longtest_fit.txt"
listing_ref=$(awk '$1 == "listing" { print $2 }' "$ref")
m2ll() { awk '/-2 LOG LIKELIHOOD FUNCTION/ { print $5 }' "$1"; }
rows() { awk '/B_1 +a_1/ { on = 1; next } on && $3 == "2PL" { print $4, $5 } on && /VARIANCE/ { exit }' "$1"; }

for it in 100 200; do
  run_pellam IN=iter$it.txt LEN=8000000
  expect_status 0
  expect_complete_listing iter$it.out
  expect_file_line iter$it.out "  ESTIMATION MAY NOT CONVERG AT  $it ITERATIONS"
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
# the last half does not raise -2 log L
awk -v a="$(m2ll iter200.out)" -v b="$(m2ll iter100.out)" 'BEGIN { exit !(a <= b + 0.5) }' ||
  fail "-2 log L $(m2ll iter100.out) after 100 iterations, $(m2ll iter200.out) after 200"
