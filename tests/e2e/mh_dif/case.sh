# A DIF section with the Mantel-Haenszel test prints its table for groups 1
# and 2 (the third group takes no part) and ends the run after the test,
# before the parameter layout, the model options and the patterns.
run_pellam IN=model.txt OUT=run.out LEN=1000000
expect_status 0
expect_line " ... KOVIRT is done ..."
for text in "MODEL OPTIONS" "NUMBER OF PATTERNS" "ITEM QUADRATURES" "PROGRAM EXIT"; do
  ! grep -q "$text" run.out || fail "listing shows '$text'"
done
expect_file_line run.out "  BALANCED GROUP SIZE      5"
expect_file_line run.out "     MANTEL-HAENSZEL TEST"
expect_file_line run.out "     @ -- ITEM WITH POSSIBLE DIF EFFECT"
n=$(awk '/CHI-SQUARE  P VALUE/ { on = 1; next } /@ -- ITEM/ { on = 0 } on && /^ +[1-5]  ITEM[1-5] / { n++ } END { print n + 0 }' run.out)
[[ $n -eq 5 ]] || fail "$n item lines, expected 5"
expect_tail run.out "^$" "^$" "^  today is " "^  Execution begins" "^  Execution ends" "^  CPU time = "
# Unequal groups 1 and 2 stop the run with the test's message.
run_pellam IN=unbalanced.txt OUT=unbalanced.out LEN=1000000
expect_status 1
expect_file_line unbalanced.out " UNBALANCED GROUP SIZE, MANTEL-HAENSZEL TEST STOPPED."
