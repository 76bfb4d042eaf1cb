# The DIF example (examples/dif.txt: two groups of 600, item 4 0.8 logits
# harder in group 2) finds the item it was built with: the Mantel-Haenszel
# test marks item 4 (p below 0.001) and no other item at the 1 % level, and
# item 4's ETS delta lies within two standard errors of -2.35 x 0.8 = -1.88,
# the delta of a shift of 0.8 against the focal group in a Rasch item (the
# Robins-Breslow-Greenland standard error of its log odds ratio, times
# 2.35, is 0.33 on these data).
# The test ends the run after its table.
# shellcheck source=../examples.sh
source "$CASE_DIR/../examples.sh"
run_example dif dif.txt dif.dat
expect_file_line dif.out "     MANTEL-HAENSZEL TEST"
awk '
  /CHI-SQUARE  P VALUE/ { on = 1; next }
  /@ -- ITEM/ { on = 0 }
  on && $2 ~ /^ITEM/ {
    n++; sub("@", "", $5)
    if ($1 == 4) { if ($4 >= 0.001) { print "item 4: p " $4; bad = 1 }
                   if (($5 + 1.88)^2 > (2 * 0.33)^2) { print "item 4: delta " $5; bad = 1 } }
    else if ($4 < 0.01) { print "item " $1 ": p " $4; bad = 1 }
  }
  END { if (n != 10) { print n " item lines"; bad = 1 }; exit bad }' dif.out >found.txt ||
  fail "Mantel-Haenszel table: $(cat found.txt)"
