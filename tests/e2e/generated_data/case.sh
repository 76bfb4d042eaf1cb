# A GENERATE study draws every replication's responses from the true
# parameters and keeps them in SIMKOV.DAT (SA without a file name), 40 cases
# of five 0/1 responses per replication; the same seed gives the same file.
run_pellam IN=model.txt OUT=run.out LEN=1000000
expect_status 0
expect_line " ... KOVIRT is done ..."
for r in 1 2 3; do expect_file_line run.out "$(printf ' SIMULATION IN REPLICATION%5d' $r)"; done
[[ $(grep -c "^ Simulating Data$" .stdout) -eq 3 ]] || fail "not three generated replications"
expect_file SIMKOV.DAT
expect_file SUMMARY.DAT
[[ $(wc -l <SIMKOV.DAT) -eq 120 ]] || fail "SIMKOV.DAT does not hold 3 x 40 cases"
grep -qvx '\( [01]\)\{5\}' SIMKOV.DAT && fail "SIMKOV.DAT holds a record that is not five 0/1 responses"
grep -qx ' 1 1 1 1 1' SIMKOV.DAT || fail "no case answers every item"
grep -qx ' 0 0 0 0 0' SIMKOV.DAT || fail "no case misses every item"
# Replications continue the generator: the first two differ.
[[ $(sed -n 1,40p SIMKOV.DAT) != $(sed -n 41,80p SIMKOV.DAT) ]] || fail "replications 1 and 2 are equal"
[[ $(grep -c "^    NUMBER OF PATTERNS :" run.out) -eq 3 ]] || fail "not three pattern tables"
[[ $(grep -c "^ PATTERN MATRIX$" run.out) -eq 1 ]] || fail "PATTERN MATRIX not built once"
mv SIMKOV.DAT first.dat
run_pellam IN=model.txt OUT=run.out LEN=1000000
expect_status 0
cmp -s first.dat SIMKOV.DAT || fail "the same seed gave different data"
sed -i 's/SE=4711/SE=4712/' model.txt
run_pellam IN=model.txt OUT=run.out LEN=1000000
cmp -s first.dat SIMKOV.DAT && fail "another seed gave the same data"
true
