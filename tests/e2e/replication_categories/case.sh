# A bootstrap replication that draws no case in the rare third category of
# item 4 keeps the first replication's categories and parameter layout: every
# replication estimates the same parameter vector, and SUMMARY.DAT gets one
# line per replication with as many columns as its heading.
run_pellam IN=model.txt OUT=run.out LEN=2000000
expect_status 0
[[ $(grep -c '^ End of Estimation using General Optimizer$' .stdout) -eq 4 ]] ||
  fail "not four estimations"
expect_file SUMMARY.DAT
[[ $(wc -l < SUMMARY.DAT) -eq 6 ]] || fail "SUMMARY.DAT: not a heading, true values and 4 lines"
awk 'NR == 1 { n = NF } NF != n { exit 1 }' SUMMARY.DAT || fail "replications differ in columns"
for r in 1 2 3 4; do
  grep -q "^   0\.${r}00000E+01 " SUMMARY.DAT || fail "no line of replication $r"
done
