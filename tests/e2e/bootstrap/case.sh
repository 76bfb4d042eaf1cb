# A bootstrap study draws 30 of the 20 cases in every replication, each from
# a reported seed, and analyses the drawn cases; a draw that the work array
# cannot hold ends the run with the memory message of the pattern phase.
run_pellam IN=model.txt OUT=run.out LEN=1000000
expect_status 0
expect_line " ... KOVIRT is done ..."
expect_file_line run.out " SIMULATION PROCEED IN REPLICATION     1, SEED IS         777.00"
for r in 2 3; do
  grep -q "^ SIMULATION PROCEED IN REPLICATION     $r, SEED IS  *[0-9]*\.00$" run.out ||
    fail "replication $r not announced"
done
[[ $(grep -c "^    NUMBER OF PATTERNS :" run.out) -eq 3 ]] || fail "not three pattern tables"
expect_file_line run.out "    VALID SAMPLE SIZE           30"
# Without SA nothing is kept: no summary, and a bootstrap writes no data.
expect_no_file SIMKOV.DAT
expect_no_file SUMMARY.DAT
! grep -q "PROGRAM EXIT" run.out || fail "error summary written"

sed -i 's/BOOTSTRAP(30)/BOOTSTRAP(9999999)/' model.txt
run_pellam IN=model.txt OUT=big.out LEN=1000000
expect_status 2
grep -q "^ \*\*\* ERROR \*\*\*  1000000 INTEGER WORDS OF MEMORY WERE ALLOCATED\." big.out ||
  fail "no memory message"
expect_file_line big.out " EXIT CODE =    2"
expect_file_line big.out " THE WORK ARRAY RAN SHORT IN PHASE  5: DATA AND RESPONSE PATTERNS"
