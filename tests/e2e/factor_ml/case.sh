# Two maximum-likelihood factors of the six-item polychoric matrix: the
# listing runs through the extraction's sections down to the unrotated
# loadings, and the communalities agree with stats::factanal on the reference
# polychoric matrix within 0.01 (tests/gen/e2e_factor_ml.R).
run_pellam IN=model.txt OUT=model.out LEN=2000000
expect_status 0
for heading in " SQUARED MULTIPLE CORRELATIONS (SMC) OF" \
               " HISTOGRAM OF EIGENVALUES OF UNALTERED CORRELATION MATRIX" \
               " ITERATION FOR MAXIMUM LIKELIHOOD" \
               " COMMUNALITIES OBTAINED FROM  2 FACTORS AFTER    5 ITERATIONS." \
               " UNROTATED FACTOR LOADINGS (PATTERN)" \
               " FOR MAXIMUM LIKELIHOOD"; do
  expect_file_line model.out "$heading"
done
grep -q "^ GOODNESS-OF-FIT CHI-SQUARE = .* D.F. =   4 " model.out || fail "no chi-square line"
# The six communality rows follow the heading's explanation.
awk 'FNR == NR { want[$1] = $2; next }
     /COMMUNALITIES OBTAINED FROM/ { on = 1 }
     on && /^ +[1-6] ITEM[1-6] +[0-9.]+$/ {
       d = $3 - want[$1]; if (d < 0) d = -d
       if (d > 0.01) { printf "communality %d: %s, factanal %s\n", $1, $3, want[$1]; bad = 1 }
       seen++
     }
     on && /^ FACTOR  VARIANCE/ { on = 0 }
     END { exit bad || seen != 6 }' communalities.txt model.out ||
  fail "communalities disagree with factanal"
