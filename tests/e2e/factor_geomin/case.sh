# Geomin rotation of four maximum-likelihood factors of a twelve-item
# fixture with three items on each of four correlated factors
# (tests/gen/e2e_factor_geomin.py): the summary of 100 random starts, the
# oblique pattern in which each item's largest loading lies on the factor
# of its group (three items to each factor), and factor correlations with a
# unit diagonal, without NaN.
run_pellam IN=model.txt OUT=model.out LEN=4000000
expect_status 0
expect_file_line model.out " BEST  GEOMIN   ROTATION OF 100 RANDOM STARTS:"
grep -q "^ \{1,4\}[0-9]\+ ITERATIONS, MINIMIZED FUNCTION = \+[0-9]\+\.[0-9]\{6\}$" model.out ||
  fail "no summary line"
grep -q "^ FACTOR LOADINGS FROM OBLIQUE GEOMIN ROTATION *$" model.out || fail "no rotated heading"
expect_file_line model.out " FACTOR CORRELATIONS FOR ROTATED FACTORS"
# Items 3g-2 .. 3g share their largest loading's factor, a different one
# for each group.
awk '/FACTOR LOADINGS FROM OBLIQUE GEOMIN/ { on = 1 } /VP IS COMPUTED/ { on = 0 }
     on && /^ +[0-9]+ ITEM[0-9]+ +-?[0-9.]+ +-?[0-9.]+ +-?[0-9.]+ +-?[0-9.]+$/ {
       big = 3; for (k = 4; k <= 6; k++) { a = $k < 0 ? -$k : $k; b = $big < 0 ? -$big : $big; if (a > b) big = k }
       g = int(($1 - 1) / 3)
       if (g in fac) { if (fac[g] != big) bad = 1 } else { fac[g] = big; if (big in used) bad = 1; used[big] = 1 }
       n++
     }
     END { exit bad || n != 12 }' model.out || fail "the pattern does not show the four groups"
! grep -q "NaN" model.out || fail "NaN in the listing"
