# ESTIMATE=MCEM on the one-factor binary set of the core's tests (2000 cases,
# 10 items), against ESTIMATE=MML on the same data: the kappa lines agree
# with a full-information normal-ogive fit (tests/gen/mcem_fiml.R); the
# tables, which MCEM takes from its normal-ogive estimates in the logistic
# metric (slopes and intercepts times 1.7) on to the maximum of the logistic
# likelihood they print, give MML's -2 log L within 0.01 and its estimates
# within a tenth of its standard errors (1.7 times the kappa lines once gave
# 22480.3, 0.3 above MML's maximum, with CONVERGED); two runs give the same
# listing. The same data as one row per distinct pattern with a frequency
# column (CLUSTER=) give the same kappa lines, estimates, -2 log L and
# information criteria.
cp "$CASE_DIR/../../data/MCEM/onefactor.dat" items.dat
ref="$CASE_DIR/../../data/MCEM/onefactor_fit.txt"

run_pellam IN=mml.txt LEN=4000000
expect_status 0
run_pellam IN=mcem.txt LEN=4000000
expect_status 0
expect_output " largest parameter change:"
expect_no_output "not big enough"
for line in " default numbers num_dra=  50" " default numbers indra  =   5" \
  "                 max_dra= 500" "                  itmax =  60" " r_est=     1.000" \
  "MCEM complete DSMCEM" "             PARAMETER ESTIMATES --  MCEM  (LOGISTIC MODEL)"; do
  expect_file_line mcem.out "$line"
done
expect_complete_listing mcem.out
[[ $(grep -c '^kappa' mcem.out) -eq 10 ]] || fail "not 10 kappa lines"

# -2 log L: MCEM's CONVERGED within 0.01 of MML's
grep -q "^  ESTIMATION CONVERGED AT" mcem.out || fail "MCEM not converged"
m2ll() { awk '/-2 LOG LIKELIHOOD FUNCTION/ { print $5 }' "$1"; }
awk -v a="$(m2ll mcem.out)" -v b="$(m2ll mml.out)" 'BEGIN { exit !(a >= b - 0.01 && a <= b + 0.01) }' ||
  fail "-2 log L $(m2ll mcem.out) against MML $(m2ll mml.out)"

# item rows (B, a) of the first table, MML standard errors, kappa lines
rows() { awk '/B_1 +a_1/ { on = 1; next } on && $3 == "2PL" { print $4, $5 } on && /VARIANCE/ { exit }' "$1"; }
ses() { awk '$1 == "s.e." { print $2, $3 }' "$1" | head -10; }
kappas() { sed -n 's/^kappa *\([0-9]*\) *//p' "$1"; }
paste -d' ' <(rows mcem.out) <(rows mml.out) <(ses mml.out) <(kappas mcem.out) \
  <(grep -v '^#' "$ref" | head -10 | awk '{ print $2, $3 }') |
  awk 'NF != 10 { print "bad row: " $0; bad = 1; next }
       { B = $1; a = $2; mB = $3; ma = $4; sB = $5; sa = $6; tau = $7; lam = $8; rl = $9; rt = $10
         if ((B - mB)^2 > (0.1 * sB)^2 || (a - ma)^2 > (0.1 * sa)^2) { print "item " NR ": outside 0.1 MML s.e."; bad = 1 }
         if ((tau - rt)^2 > 0.05^2 || (lam - rl)^2 > 0.05^2) { print "item " NR ": kappa off the ML fit"; bad = 1 } }
       END { exit bad }' || fail "estimates"

# the same run again gives the same listing but for dates and times
cp mcem.out first.out
run_pellam IN=mcem.txt LEN=4000000
expect_status 0
diff <(grep -v 'today is\|Execution\|CPU time' first.out) <(grep -v 'today is\|Execution\|CPU time' mcem.out) >/dev/null ||
  fail "two runs differ"

# the data aggregated: one row per distinct pattern, its count in column 11
sort items.dat | uniq -c | awk '{ printf "%s%4d\n", $2, $1 }' >agg.dat
[[ $(wc -l <agg.dat) -eq 442 ]] || fail "$(wc -l <agg.dat) distinct patterns, expected 442"
run_pellam IN=agg.txt LEN=4000000
expect_status 0
expect_complete_listing agg.out
[[ $(grep -c '^kappa' agg.out) -eq 10 ]] || fail "aggregated: not 10 kappa lines"
diff <(grep '^kappa' mcem.out) <(grep '^kappa' agg.out) >/dev/null || fail "aggregated: other kappa lines"
diff <(rows mcem.out) <(rows agg.out) >/dev/null || fail "aggregated: other estimates"
[[ "$(m2ll agg.out)" == "$(m2ll mcem.out)" ]] || fail "aggregated: -2 log L $(m2ll agg.out)"
crit() { grep -E '^  ITEM (AIC|BIC|CAIC) ' "$1"; }
[[ $(crit agg.out | wc -l) -eq 3 ]] || fail "aggregated: no information criteria"
diff <(crit mcem.out) <(crit agg.out) >/dev/null || fail "aggregated: other information criteria"
