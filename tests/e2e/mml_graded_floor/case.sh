# A graded set with rare extremes, on which a probability floor of 0.001
# would bind (8 items, 5 categories, 5000 cases): L-BFGS-B, EM, the unconstrained minimiser and
# sequential quadratic programming each reach the maximum that an
# independent maximisation of the same likelihood found
# (tests/gen/mml_graded_floor_ref.R): -2 log L within 0.01 and every slope
# and intercept within 0.01, L-BFGS-B's within 0.002 (0.0025 as printed
# to three decimals) with its largest gradient entry at the end below 1e-4
# times the number of cases. Their standard errors agree within 2 % with
# the inverse of a Richardson-extrapolated Hessian of the same likelihood at
# that maximum (tests/gen/mml_graded_floor_se.R).
ref="$CASE_DIR/../../data/estimation/mml_graded_floor_par.txt"
se="$CASE_DIR/../../data/estimation/mml_graded_floor_se.txt"
want=$(awk '$1 == "mml_graded_floor" { print $2 }' "$CASE_DIR/../../data/estimation/mml_ref.txt")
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
    awk -v g="$g" 'BEGIN { exit !(g != "" && g + 0 < 1e-4 * 5000) }' ||
      fail "L-BFGS-B ends with a gradient entry of '$g'"
  fi
  awk -v ref="$ref" -v tol="$tol" '
    BEGIN { while ((getline l < ref) > 0) if (l !~ /^#/) p[++n] = l }
    /^ +[1-8]  ITEM[1-8] +GRM / && !seen[$1]++ {
      j = $1; rows++
      if ((($8 - p[5 * j - 4])^2) > tol^2) { print "a_" j, $8, p[5 * j - 4]; bad = 1 }
      for (k = 1; k <= 4; k++)
        if ((($(3 + k) - p[5 * j - 4 + k])^2) > tol^2) { print "B_" j "," k, $(3 + k); bad = 1 }
    }
    END { exit !(rows == 8 && !bad) }' opt$o.out || fail "OPT=$o: estimates away from the maximum"
  awk -v ref="$se" '
    BEGIN { while ((getline l < ref) > 0) if (l !~ /^#/) p[++n] = l }
    /^ +[1-8]  ITEM[1-8] +GRM / && !seen[$1]++ { j = $1; next }
    j && $1 == "s.e." && !done[j]++ {
      rows++
      if ((($6 - p[5 * j - 4]) / p[5 * j - 4])^2 > 4e-4) { print "se(a_" j ")", $6; bad = 1 }
      for (k = 1; k <= 4; k++)
        if ((($(1 + k) - p[5 * j - 4 + k]) / p[5 * j - 4 + k])^2 > 4e-4) {
          print "se(B_" j "," k ")", $(1 + k); bad = 1 }
    }
    END { exit !(rows == 8 && !bad) }' opt$o.out || fail "OPT=$o: standard errors away from the reference"
done
