# A three-category graded set on which a probability floor of 0.001 would
# bind (10 items with steep slopes and a rare lowest category, 3000 cases): L-BFGS-B, EM, the
# unconstrained minimiser and sequential quadratic programming each reach
# the maximum that an independent maximisation of the same likelihood found
# (tests/gen/mml_graded3_floor_ref.R): -2 log L within 0.01 and every slope
# and intercept within 0.01, L-BFGS-B's within 0.002 (0.0025 as printed
# to three decimals) with its largest gradient entry at the end below 1e-4
# times the number of cases.
ref="$CASE_DIR/../../data/estimation/mml_graded3_floor_par.txt"
want=$(awk '$1 == "mml_graded3_floor" { print $2 }' "$CASE_DIR/../../data/estimation/mml_ref.txt")
for o in 1 2 3 7; do
  run_pellam IN=opt$o.txt LEN=8000000
  expect_status 0
  got=$(awk '/-2 LOG LIKELIHOOD FUNCTION/ { print $5 }' opt$o.out)
  awk -v a="$got" -v b="$want" 'BEGIN { d = a - b; exit !(d <= 0.01 && d >= -0.01) }' ||
    fail "OPT=$o: -2 log L '$got', independent maximum $want"
  tol=0.01
  if [[ $o == 1 ]]; then
    tol=0.0025
    g=$(printf '%s\n' "$OUT" | sed -n 's/^ Largest gradient entry: *//p')
    awk -v g="$g" 'BEGIN { exit !(g != "" && g + 0 < 1e-4 * 3000) }' ||
      fail "L-BFGS-B ends with a gradient entry of '$g'"
  fi
  awk -v ref="$ref" -v tol="$tol" '
    BEGIN { while ((getline l < ref) > 0) if (l !~ /^#/) p[++n] = l }
    /^ +[0-9]+  ITEM[0-9]+ +GRM / && !seen[$1]++ {
      j = $1; rows++
      if ((($6 - p[3 * j - 2])^2) > tol^2) { print "a_" j, $6, p[3 * j - 2]; bad = 1 }
      for (k = 1; k <= 2; k++)
        if ((($(3 + k) - p[3 * j - 2 + k])^2) > tol^2) { print "B_" j "," k, $(3 + k); bad = 1 }
    }
    END { exit !(rows == 10 && !bad) }' opt$o.out || fail "OPT=$o: estimates away from the maximum"
done
