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

# A table that cannot generate data is refused before anything is generated
# or any file created (status 2), the item and the value named on the
# listing and the window. Each row: the sed edit of the model file, the
# error line.
rm -f SIMKOV.DAT SUMMARY.DAT first.dat
refused=(
  "/^CA=2; DI=1;$/d; /^TR=/d|TYPE=GENERATE NEEDS CATEGORIES (CA=2 OR MORE), DIMENSIONS (DI=)"
  "s/TR=0,-1.0,1.2,2P,/TR=1.5,-1.0,1.2,3P,/|TRUE TABLE, ITEM    1: LOWER ASYMPTOTE 1.5000E+00 IS OUTSIDE 0 TO BELOW 1."
  "s/0,0.5,1.5,2P/0,1000,1.5,2P/|TRUE TABLE, ITEM    4: INTERCEPT  1 1.0000E+03 IS OUTSIDE -100 TO 100."
  "s/0,1.0,0.7,2P/0,1.0,-250,2P/|TRUE TABLE, ITEM    5: SLOPE  1-2.5000E+02 IS OUTSIDE -100 TO 100."
)
for row in "${refused[@]}"; do
  sed "${row%%|*}" model.txt >bad.txt
  snapshot bad.txt
  run_pellam IN=bad.txt OUT=bad.out LEN=1000000
  expect_status 2
  expect_quiet_stderr
  expect_line " *** ERROR *** ${row#*|}"
  expect_file_line bad.out " *** ERROR *** ${row#*|}"
  expect_no_output "Simulating Data"
  ! grep -q "NUMBER OF PATTERNS" bad.out || fail "${row%%|*}: a replication ran"
  expect_unchanged bad.txt
  expect_no_file SIMKOV.DAT
  expect_no_file SUMMARY.DAT
done
