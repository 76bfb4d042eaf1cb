# A SIMULATION section that generates data runs the replication loop
# REPLICATION times; each replication is announced on the listing. Without
# SA no file is kept; with SA the simulated-data and summary files go to the
# listing's folder.
run_pellam IN=model.txt OUT=run.out LEN=1000000
expect_status 0
expect_line " ... KOVIRT is done ..."
[[ $(grep -c "^ SIMULATION IN REPLICATION" run.out) -eq 5 ]] || fail "not five replications"
for r in 1 2 3 4 5; do expect_file_line run.out "$(printf ' SIMULATION IN REPLICATION%5d' $r)"; done
[[ $(grep -c "MODEL OPTIONS" run.out) -eq 1 ]] || fail "model options listed more than once"
expect_no_file SIMKOV.DAT
expect_no_file SUMMARY.DAT
sed -i 's#^/SIMULATION$#/SIMULATION\nSA;#' model.txt
run_pellam IN=model.txt OUT=run.out LEN=1000000
expect_status 0
expect_file SIMKOV.DAT
expect_file SUMMARY.DAT
