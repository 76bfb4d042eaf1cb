# A graded set (6 four-category items, 1500 cases) on which the
# unconstrained minimiser's full-length steps carried item 1's thresholds
# into the region where the 0.001 floor holds a category's probability at
# every grid point, whose zero gradient passed its stop rule. The minimiser
# (NEWTON 3) and sequential quadratic programming (NEWTON 7) reach the
# maximum that an independent maximisation found (tests/gen/mml_newton_ref.R):
# -2 log L within 0.01, every slope and intercept within 0.01, thresholds
# ordered, and the converged line.
ref="$CASE_DIR/../../data/estimation/mml_uncmin_graded_par.txt"
want=$(awk '$1 == "mml_uncmin_graded" { print $2 }' "$CASE_DIR/../../data/estimation/mml_ref.txt")
for o in 3 7; do
  run_pellam IN=opt$o.txt LEN=4000000
  expect_status 0
  got=$(awk '/-2 LOG LIKELIHOOD FUNCTION/ { print $5 }' opt$o.out)
  awk -v a="$got" -v b="$want" 'BEGIN { d = a - b; exit !(d <= 0.01 && d >= -0.01) }' ||
    fail "OPT=$o: -2 log L '$got', independent maximum $want"
  grep -q "^  ESTIMATION CONVERGED AT" opt$o.out || fail "OPT=$o: $(grep -A1 'MAY NOT' opt$o.out)"
  awk -v ref="$ref" '
    BEGIN { while ((getline l < ref) > 0) if (l !~ /^#/) p[++n] = l }
    /^ +[1-6]  ITEM[1-6] +GRM / && !seen[$1]++ {
      j = $1; rows++
      if (!($4 > $5 && $5 > $6)) { print "order", j; bad = 1 }
      if ((($7 - p[4 * j - 3])^2) > 1e-4) { print "a_" j, $7, p[4 * j - 3]; bad = 1 }
      for (k = 1; k <= 3; k++)
        if ((($(3 + k) - p[4 * j - 3 + k])^2) > 1e-4) { print "B_" j "," k, $(3 + k); bad = 1 }
    }
    END { exit !(rows == 6 && !bad) }' opt$o.out || fail "OPT=$o: estimates away from the maximum"
done
