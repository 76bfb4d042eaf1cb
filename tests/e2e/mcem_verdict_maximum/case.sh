# MCEM's convergence line is judged where the listing's -2 log L is: on the
# logistic likelihood of the tables. 800 graded cases of six items (the first
# 800 of examples/graded.dat, six items, item 6's top category merged into
# the one below but for the first case), fitted by the four MML methods and
# by MCEM. The normal-ogive maximum, in the logistic metric of the tables
# (1.7 times the kappa lines), lies 3.83 above the logistic maximum
# (11257.744 against 11253.916, tests/gen/mcem_verdict_maximum.R with mirt):
# MCEM once said CONVERGED there, at 32 iterations and 11258.235, however
# its limit. It now goes on from its end point to the maximum of the
# likelihood the tables print and says CONVERGED only within 0.01 of the
# best MML -2 log L, the kappa lines still its own normal-ogive estimates;
# with an iteration limit that leaves the walk too few iterations it says
# MAY NOT, with the reason.
head -800 "$CASE_DIR/../../../examples/graded.dat" |
  awk '{ c = substr($0, 6, 1); if (c == "4") c = "3"; if (NR == 1) c = "4"; print substr($0, 1, 5) c }' >d.dat
[[ $(grep -c '4$' d.dat) -eq 1 ]] || fail "item 6 has not one case in its top category"

m2ll() { awk '/-2 LOG LIKELIHOOD FUNCTION/ { print $5 }' "$1"; }
best=
for m in 1 2 3 7; do
  run_pellam IN=opt$m.txt LEN=20000000
  expect_status 0
  expect_complete_listing opt$m.out
  grep -q '^  ESTIMATION CONVERGED AT' opt$m.out || fail "MML OPT=$m: not converged"
  f=$(m2ll opt$m.out)
  best=$(awk -v a="$f" -v b="$best" 'BEGIN { print (b == "" || a < b) ? a : b }')
done
# the logistic maximum, as mirt's graded model on the same 15-point grid
# reaches it (tests/gen/mcem_verdict_maximum.R)
awk -v a="$best" 'BEGIN { exit !(a >= 11253.906 && a <= 11253.926) }' || fail "MML's best -2 log L $best"

run_pellam IN=mcem2000.txt LEN=20000000
expect_status 0
expect_complete_listing mcem2000.out
grep -q '^  ESTIMATION CONVERGED AT  *[0-9]* ITERATIONS WITH A MAXIMUM OF  2000$' mcem2000.out ||
  fail "MCEM: $(grep -A2 '^  ESTIMATION ' mcem2000.out)"
got=$(m2ll mcem2000.out)
awk -v a="$got" -v b="$best" 'BEGIN { d = a - b; exit !(d <= 0.01 && d >= -0.01) }' ||
  fail "MCEM CONVERGED at $got, MML's best $best"
grep -q "^ THE TABLES: FROM THE MCEM ESTIMATES ON TO THE MAXIMUM OF THE LOGISTIC LIKELIHOOD IN" mcem2000.out ||
  fail "no line on the walk from the MCEM estimates"
# the kappa lines keep the normal-ogive estimates: item 6's last threshold
# about 4.3 (the logistic table's B_3 is about -8.6, not -1.7 x 4.3)
awk '/^kappa 6 / { exit !($5 > 4.1 && $5 < 4.5) }' mcem2000.out || fail "kappa 6: $(grep '^kappa 6 ' mcem2000.out)"

# The limit of 40 iterations: MCEM's own stop rule is met, the walk to the
# maximum is not finished.
run_pellam IN=mcem40.txt LEN=20000000
expect_status 0
expect_complete_listing mcem40.out
expect_file_line mcem40.out "  ESTIMATION MAY NOT CONVERG AT   40 ITERATIONS"
grep -A1 '^  ESTIMATION MAY NOT CONVERG' mcem40.out | tail -1 | grep -q '^  SOLVER STOPPED: ' ||
  fail "MAY NOT without a reason: $(grep -A1 '^  ESTIMATION MAY NOT' mcem40.out)"
