# A DIF section with the Mantel-Haenszel test ends the run after the test,
# before the parameter layout, the model options and the patterns.
run_pellam IN=model.txt OUT=run.out LEN=1000000
expect_status 0
expect_line " ... KOVIRT is done ..."
for text in "MODEL OPTIONS" "NUMBER OF PATTERNS" "ITEM QUADRATURES" "PROGRAM EXIT"; do
  ! grep -q "$text" run.out || fail "listing shows '$text'"
done
expect_tail run.out "^$" "^$" "^  today is " "^  Execution begins" "^  Execution ends" "^  CPU time = "
