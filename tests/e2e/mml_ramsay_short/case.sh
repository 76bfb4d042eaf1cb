# The Ramsay-curve data of mml_ramsay (release only) by L-BFGS-B for 60
# iterations, in the sanitizer stage: the differenced curve gradient, the
# iteration limit's line and the items re-expressed on the standardised
# curve; -2 log L is never below the likelihood's supremum.
cp "$CASE_DIR/../mml_ramsay/files/items.dat" .
want=$(awk '$1 == "mml_ramsay" { print $2 }' "$CASE_DIR/../../data/estimation/mml_ref.txt")
run_pellam IN=model.txt LEN=4000000
expect_status 0
expect_file_line model.out "  ESTIMATION MAY NOT CONVERG AT   60 ITERATIONS"
got=$(awk '/-2 LOG LIKELIHOOD FUNCTION/ { print $5 }' model.out)
awk -v a="$got" -v b="$want" 'BEGIN { exit !(a >= b - 0.01 && a < b + 50) }' ||
  fail "-2 log L '$got', supremum $want"
expect_file_line model.out "   MEAN                     0.0000"
expect_file_line model.out "   STANDARD DEVIATION       1.0000"
[[ $(grep -cE '^ +[0-9]+  ITEM[0-9]+ +2PL +-?[0-9]+\.[0-9]{3} +[0-9]+\.[0-9]{3} ' model.out) -eq 20 ]] ||
  fail "not every item row holds numbers"
expect_complete_listing model.out
