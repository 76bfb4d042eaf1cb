# example_estimates.awk: the estimates that three examples list without
# standard errors, one "name value" line each, as the checks of the
# examples (tests/e2e/example_*) and tests/gen/examples_spread.sh read them:
#   awk -v example=NAME -f example_estimates.awk LISTING
#   factor      ownJ and crossJ, item J's loading on its own factor (items
#               1-4 on one, 5-8 on the other, whichever order the rotation
#               gives the two) and on the other; r the factor correlation
#   multilevel  G00, G01 and U0, the scale of the random intercept
#   mcem        tauJ and lambdaJ of the kappa lines
example == "multilevel" && /MULTILEVEL MODEL ESTIMATIONS/ { on = 1 }
example == "multilevel" && on && /^    L2:    B0 / { print "G00", $3; print "G01", $4 }
example == "multilevel" && on && /^           U0 / { print "U0", $2 }
example == "mcem" && /^kappa/ { print "tau" $2, $3; print "lambda" $2, $4 }
example == "factor" && /FACTOR LOADINGS FROM DIRECT QUARTIMIN/ { on = 1; next }
example == "factor" && on && $2 ~ /^ITEM/ { j = $1; l1[j] = $3; l2[j] = $4; if (j == 8) on = 0 }
example == "factor" && /FACTOR CORRELATIONS FOR ROTATED/ { c = 1 }
example == "factor" && c && $1 == "F2" { r = $2; c = 0 }
END {
  if (example != "factor") exit
  flip = l2[1] > l1[1]
  for (j = 1; j <= 8; j++) {
    print "own" j, (j <= 4) != flip ? l1[j] : l2[j]
    print "cross" j, (j <= 4) != flip ? l2[j] : l1[j]
  }
  print "r", r
}
