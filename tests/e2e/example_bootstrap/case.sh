# The bootstrap example (examples/bootstrap.txt: 20 replications of 500
# cases drawn with replacement, SUMMARY.DAT kept by the SIMULATION section's
# SAVE, the item parameters by the SAVE section) recovers its generating
# values: over the replications of SUMMARY.DAT, at least 90 % of the mean
# intercepts and slopes lie within two bootstrap SDs (the standard errors a
# bootstrap gives) of the generating values. SUMMARY.DAT holds the column
# names, the true-value line and one line per replication; the SAVE
# section's parameter file holds the last replication's estimates, as its
# listing table gives them.
# shellcheck source=../examples.sh
source "$CASE_DIR/../examples.sh"
run_example bootstrap bootstrap.txt bootstrap.dat
[[ $(grep -c "^ SIMULATION PROCEED IN REPLICATION" bootstrap.out) -eq 20 ]] || fail "not 20 replications"
expect_file SUMMARY.DAT
[[ $(wc -l <SUMMARY.DAT) -eq 22 ]] || fail "SUMMARY.DAT does not hold names, true values and 20 lines"
head -n 1 SUMMARY.DAT | grep -q '^REPLCTN   -2LOG     AIC       BIC       CAIC      BETA001   B_SE001   ALPA001 ' ||
  fail "SUMMARY.DAT column names"
# columns 6 + 4(j - 1): BETA (the intercept with the sign of a theta - BETA), then ALPA two on
awk 'NR > 2 { for (j = 1; j <= 6; j++) { b = -$(6 + 4 * (j - 1)); a = $(8 + 4 * (j - 1))
                                         sb[j] += b; ssb[j] += b * b; sa[j] += a; ssa[j] += a * a }; n++ }
     END { for (j = 1; j <= 6; j++) {
             ta = 0.8 + 0.2 * (j - 1); tb = -1 + 0.4 * (j - 1)
             printf "item%d_B %.4f %.4f %.4f\n", j, sb[j] / n, sqrt((ssb[j] - sb[j]^2 / n) / (n - 1)), -ta * tb
             printf "item%d_a %.4f %.4f %.4f\n", j, sa[j] / n, sqrt((ssa[j] - sa[j]^2 / n) / (n - 1)), ta } }' \
  SUMMARY.DAT >recovered.txt
expect_recovered "bootstrap means" recovered.txt
expect_file bootpar.txt
# the parameter file: per item "code categories -B a" lines after the fit
# line and the names; they restate the last table of the listing
paste -d' ' <(awk 'NF == 4 && $1 == 12 { print -$3, $4 }' bootpar.txt) \
  <(item_rows bootstrap.out 39 | awk '$2 <= 2 { printf "%s%s", $3, ($2 == 2 ? "\n" : " ") }') |
  awk 'NF != 4 || ($1 - $3)^2 > 0.001^2 || ($2 - $4)^2 > 0.001^2 { bad = 1 } END { exit bad || NR != 6 }' ||
  fail "bootpar.txt is not the last replication's estimates"
