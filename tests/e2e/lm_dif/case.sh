# A DIF section without TEST: the model is fitted with every item parameter
# equal across groups (group 2's mean and SD free), then the LM table
# releases group 2's slopes one by one. The rows agree with the score test
# computed in R from the cross-product of the pattern scores at the same
# maximum (tests/gen/diagnostics_lmcon_ref.R), whichever estimator reached
# it: the default, OPT=3 and OPT=7 give the same table within 1 %. Item 5
# (slope 1.6 in group 1, 0.6 in group 2) enters first with a statistic near
# mirt's likelihood-ratio test; no later increment reaches the 0.001 point
# of chi-square(1). The last slope has no information left and does not
# enter: the last cumulative row is the test of all slopes released.
ref=$CASE_DIR/../../data/diagnostics/lmcon_ref.txt
J=$(head -n 1 "$ref" | awk '{ print $1 }')
tail -n $((2 * J - 1)) "$ref" | head -n $((J - 1)) > steps.txt
tail -n "$J" "$ref" > items.txt
for model in model.txt opt3.txt opt7.txt; do
  run_pellam IN=$model LEN=4000000
  expect_status 0
  out=${model%.txt}.out
  expect_file_line "$out" "   THE DIF ANCHOR ITEMS ARE:"
  expect_file_line "$out" "   LMTEST TEST FOR DIF (TO RELEASE EQUALITY CONSTRAINTS)"
  grep -E '^ +[0-9]+  G[0-9*]_' "$out" > rows.txt || fail "$model: no stepping rows"
  # Rows 1..J-2 in R's order within 1 % (plus 0.002 for rounding); the last
  # two increments are near 0 and may come in either order, so the last row
  # is checked by its cumulative chi-square only.
  awk -v J="$J" '
    FNR == NR { item[FNR] = $1; chi[FNR] = $2; inc[FNR] = $3; next }
    { n++; step = $1; lab = $2; c = $4; df = $5; u = $7
      if (step != n || df != n) { print "step/df", $0; bad = 1 }
      if ((c - chi[n])^2 > (0.01 * chi[n] + 0.002)^2) { print "cumulative", $0, chi[n]; bad = 1 }
      if (n < J - 1) {
        if (lab != "G2_ITEM" item[n] "_A1") { print "order", $0, item[n]; bad = 1 }
        if ((u - inc[n])^2 > (0.01 * inc[n] + 0.002)^2) { print "increment", $0, inc[n]; bad = 1 }
      }
      if (n > 1 && u >= 10.828) { print "increment of an item without DIF", $0; bad = 1 } }
    END { if (n != J - 1) { print n " rows"; bad = 1 }; exit bad }' steps.txt rows.txt > bad.txt ||
    fail "$model: $(cat bad.txt)"
  # Item 5's score test within 30 % of mirt's likelihood-ratio test.
  awk 'FNR == NR { lr[FNR] = $2; next } FNR == 1 { exit !($7 > 10.828 && ($7 - lr[5])^2 < (0.3 * lr[5])^2) }' \
    items.txt rows.txt || fail "$model: item 5's statistic $(head -n 1 rows.txt), mirt LR $(sed -n 5p items.txt)"
done
# Five items: every slope but the last enters (no degrees-of-freedom budget
# of 5 x 6 / 2 values less the 12 parameters ends the table after three).
run_pellam IN=five.txt LEN=4000000
expect_status 0
[[ $(grep -cE '^ +[0-9]+  G2_ITEM[1-5]_A1 ' five.out) -eq 4 ]] ||
  fail "five items: $(grep -E '^ +[0-9]+  G[0-9*]_' five.out)"
