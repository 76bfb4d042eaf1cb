# Direct quartimin rotation of two maximum-likelihood factors of the
# six-item polychoric matrix: the pattern agrees with GPArotation's
# quartimin of stats::factanal's loadings on the reference polychoric matrix
# within 0.003 (tests/gen/e2e_factor_quartimin.R), and the factor
# correlations follow with a unit diagonal.
run_pellam IN=model.txt OUT=model.out LEN=2000000
expect_status 0
for heading in " DIRECT QUARTIMIN ROTATION, GAMMA =     0.0000" \
               " FACTOR CORRELATIONS FOR ROTATED FACTORS" \
               "     F1             1.000"; do
  expect_file_line model.out "$heading"
done
grep -q "^ FACTOR LOADINGS FROM DIRECT QUARTIMIN ROTATION *$" model.out || fail "no rotated heading"
grep -q "^     F2            [ -]0\.[0-9][0-9][0-9]      1\.000$" model.out ||
  fail "no factor correlation row with a unit diagonal"
awk 'FNR == NR { a[$1] = $2; b[$1] = $3; next }
     /FACTOR LOADINGS FROM DIRECT QUARTIMIN ROTATION/ { on = 1 }
     /VP IS COMPUTED/ { on = 0 }
     on && /^ +[1-6] ITEM[1-6] +-?[0-9.]+ +-?[0-9.]+$/ {
       d1 = $3 - a[$1]; d2 = $4 - b[$1]
       if (d1 < 0) d1 = -d1
       if (d2 < 0) d2 = -d2
       if (d1 > 0.003 || d2 > 0.003) { printf "item %d: %s %s, quartimin %s %s\n", $1, $3, $4, a[$1], b[$1]; bad = 1 }
       seen++
     }
     END { exit bad || seen != 6 }' quartimin.txt model.out || fail "pattern disagrees with quartimin"
