# Varimax rotation of two maximum-likelihood factors of the six-item
# polychoric matrix with TARGET=T0 and a cutoff of 0.3: the first listing
# ends with the target (the varimax loadings with those below 0.3 set to
# zero), then the target rotation of 100 random starts is summarised and
# listed with its factor correlations; the specified cells of the target
# (its zeros) come out within 0.05 of zero, the same run repeats byte for
# byte, and no NaN appears.
run_pellam IN=model.txt OUT=model.out LEN=2000000
expect_status 0
for heading in " ORTHOGONAL ROTATION, GAMMA =     1.0000" \
               " AFTER REPLACING LOADINGS LESS THAN 0.3000 IN ABSOLUTE VALUE BY ZEROES," \
               " THIS MATRIX IS USED FOR THE PARTIALLY SPECIFIED TARGET ROTATION:" \
               " BEST TARGET ROTATION OF 100 RANDOM STARTS:" \
               " FACTOR CORRELATIONS FOR ROTATED FACTORS" \
               " THIS MATRIX IS USED TO BUILD THE FACTOR MODEL:"; do
  expect_file_line model.out "$heading"
done
grep -q "^ FACTOR LOADINGS FROM VARIMAX ROTATION *$" model.out || fail "no varimax heading"
grep -q "^ FACTOR LOADINGS FROM OBLIQUE PARTIALLY SPECIFIED TARGET ROTATION *$" model.out ||
  fail "no target heading"
grep -q "^ \{1,4\}[0-9]\+ ITERATIONS, MINIMIZED FUNCTION = \+[0-9]\+\.[0-9]\{6\}$" model.out ||
  fail "no summary line of the target rotation"
grep -q "^     F2            [ -]0\.[0-9][0-9][0-9]      1\.000$" model.out ||
  fail "no factor correlation row with a unit diagonal"
# The target (six rows after its note) against the target solution (the
# rows of the target rotation's heading): each zero of the target is met
# within 0.05.
awk '/PARTIALLY SPECIFIED TARGET ROTATION:/ { part = 1 }
     /FROM OBLIQUE PARTIALLY SPECIFIED TARGET ROTATION/ { part = 2 }
     /FACTOR CORRELATIONS/ { part = 0 }
     part && /^ +[1-6] ITEM[1-6] +-?[0-9]\.[0-9][0-9][0-9] +-?[0-9]\.[0-9][0-9][0-9]$/ {
       if (part == 1) { t1[$1] = $3; t2[$1] = $4; n1++ }
       else {
         for (k = 1; k <= 2; k++) {
           t = (k == 1) ? t1[$1] : t2[$1]; g = $(k + 2)
           if (t == 0) { d = g < 0 ? -g : g; if (d > 0.05) { printf "item %s factor %d: %s, target 0\n", $1, k, g; bad = 1 } }
         }
         n2++
       }
     }
     END { exit bad || n1 != 6 || n2 != 6 }' model.out || fail "target solution misses the target"
! grep -q "NaN" model.out || fail "NaN in the listing"
cp model.out first.out
run_pellam IN=model.txt OUT=model.out LEN=2000000
expect_status 0
diff <(grep -v "Execution\|CPU time\|today is" first.out) \
     <(grep -v "Execution\|CPU time\|today is" model.out) >/dev/null ||
  fail "a second run lists differently"
