# Varimax rotation of two maximum-likelihood factors of the six-item
# polychoric matrix with a loading cutoff of 0.3: the rotated loadings agree
# with GPArotation's Varimax of stats::factanal's loadings on the reference
# polychoric matrix within 0.003 (tests/gen/e2e_factor_varimax.R), and the
# closing matrix keeps exactly the loadings of at least 0.3 (a row's largest
# always).
run_pellam IN=model.txt OUT=model.out LEN=2000000
expect_status 0
for heading in " ORTHOGONAL ROTATION, GAMMA =     1.0000" \
               " THE VP IS THE VARIANCE EXPLAINED BY THE FACTOR." \
               " AFTER REPLACING LOADINGS LESS THAN 0.3000 IN ABSOLUTE VALUE BY ZEROES," \
               " THIS MATRIX IS USED TO BUILD THE FACTOR MODEL:"; do
  expect_file_line model.out "$heading"
done
# The title is padded with blanks to its full width.
grep -q "^ FACTOR LOADINGS FROM VARIMAX ROTATION *$" model.out || fail "no rotated heading"
awk 'FNR == NR { a[$1] = $2; b[$1] = $3; next }
     /FACTOR LOADINGS FROM VARIMAX ROTATION/ { part = 1 }
     /AFTER REPLACING LOADINGS LESS THAN/ { part = 2 }
     part && /^ +[1-6] ITEM[1-6] +-?[0-9.]+ +-?[0-9.]+$/ {
       i = $1
       if (part == 1) {
         r1[i] = $3; r2[i] = $4
         d1 = $3 - a[i]; d2 = $4 - b[i]
         if (d1 < 0) d1 = -d1
         if (d2 < 0) d2 = -d2
         if (d1 > 0.003 || d2 > 0.003) { printf "item %d: %s %s, Varimax %s %s\n", i, $3, $4, a[i], b[i]; bad = 1 }
         seen1++
       } else {
         m = (r1[i] * r1[i] >= r2[i] * r2[i]) ? 1 : 2
         w1 = (r1[i] >= 0.3 || r1[i] <= -0.3 || m == 1) ? r1[i] : "0.000"
         w2 = (r2[i] >= 0.3 || r2[i] <= -0.3 || m == 2) ? r2[i] : "0.000"
         if ($3 != w1 || $4 != w2) { printf "item %d cut: %s %s, want %s %s\n", i, $3, $4, w1, w2; bad = 1 }
         seen2++
       }
     }
     END { exit bad || seen1 != 6 || seen2 != 6 }' varimax.txt model.out ||
  fail "rotated loadings disagree"
