# Plain 2PL sets (10 items x 2000 cases, 5 items x 1000 cases) on which
# sequential quadratic programming (NEWTON 7) reaches the maximum and then
# ends on a restart after a line search that found no lower point
# (ITERM=-6 on the window: at the maximum no step lowers F in its last
# digits) or by the solver's own optimality test (ITERM=4), which of the
# two the last digits of the gradient decide. The end point meets the optimality conditions, so the listing
# says CONVERGED; -2 log L is within 0.01 and every estimate within 0.001
# (the listing's last digit) of an independent maximisation
# (tests/gen/mml_newton_ref.R).
for J in 10 5; do
  key=mml_sqp_2pl$J
  ref="$CASE_DIR/../../data/estimation/${key}_par.txt"
  want=$(awk -v k="$key" '$1 == k { print $2 }' "$CASE_DIR/../../data/estimation/mml_ref.txt")
  run_pellam IN=sqp$J.txt LEN=4000000
  expect_status 0
  grep -qE -- "ITERM= +(-6|4)$" "$SCRATCH/.stdout" || fail "$J items: the solver's end: $(grep ITERM "$SCRATCH/.stdout")"
  got=$(awk '/-2 LOG LIKELIHOOD FUNCTION/ { print $5 }' sqp$J.out)
  awk -v a="$got" -v b="$want" 'BEGIN { d = a - b; exit !(d <= 0.01 && d >= -0.01) }' ||
    fail "$J items: -2 log L '$got', independent maximum $want"
  grep -q "^  ESTIMATION CONVERGED AT" sqp$J.out || fail "$J items: $(grep -A1 'MAY NOT' sqp$J.out)"
  awk -v ref="$ref" -v J=$J '
    BEGIN { while ((getline l < ref) > 0) if (l !~ /^#/) p[++n] = l }
    /^ +[0-9]+  ITEM[0-9]+ +2PL / && !seen[$1]++ {
      j = $1; rows++
      if ((($5 - p[2 * j - 1])^2) > 1e-6) { print "a_" j, $5, p[2 * j - 1]; bad = 1 }
      if ((($4 - p[2 * j])^2) > 1e-6) { print "B_" j, $4, p[2 * j]; bad = 1 }
    }
    END { exit !(rows == J && !bad) }' sqp$J.out || fail "$J items: estimates away from the maximum"
done
