# A two-dimensional two-parameter model by MML, then varimax rotation of the
# loadings computed from the fitted slopes: the listing shows the slopes,
# the unrotated loadings and the rotated solution, and every item keeps its
# communality (sum of squared loadings) under the rotation.
run_pellam IN=model.txt OUT=model.out LEN=4000000
expect_status 0
for heading in " ITEM DISCRIMINATION PARAMETERS" \
               " UNROTATED FACTOR LOADINGS" \
               " ORTHOGONAL ROTATION, GAMMA =     1.0000" \
               " AFTER REPLACING LOADINGS LESS THAN 0.0000 IN ABSOLUTE VALUE BY ZEROES,"; do
  expect_file_line model.out "$heading"
done
grep -q "^ FACTOR LOADINGS FROM VARIMAX ROTATION *$" model.out || fail "no rotated heading"
awk '/^ UNROTATED FACTOR LOADINGS$/ { part = 1 }
     /FACTOR LOADINGS FROM VARIMAX ROTATION/ { part = 2 }
     /AFTER REPLACING LOADINGS/ { part = 0 }
     part && /^ +[0-9]+ ITEM[0-9]+ +-?[0-9.]+ +-?[0-9.]+$/ {
       h = $3 * $3 + $4 * $4
       if (part == 1) { u[$1] = h; n1++ }
       else {
         d = h - u[$1]; if (d < 0) d = -d
         if (d > 0.002) { printf "item %d: communality %.4f, unrotated %.4f\n", $1, h, u[$1]; bad = 1 }
         n2++
       }
     }
     END { exit bad || n1 != 10 || n2 != 10 }' model.out || fail "rotated communalities differ"
# One factor has nothing to turn against: a rotation asked for is the
# identity, named in one note, and the estimates and standard errors are
# those of the run without it.
run_pellam IN=one.txt OUT=one.out LEN=4000000
expect_status 0
run_pellam IN=one_pp.txt OUT=one_pp.out LEN=4000000
expect_status 0
[[ $(grep -c "A SINGLE FACTOR IS NOT ROTATED" one_pp.out) -eq 1 ]] || fail "not one note"
! grep -q '\*\*\*\*\*\*\|Infinity' one_pp.out || fail "rotation iterations ran"
grep -q "FACTOR ROTATION" one_pp.out && fail "standard errors suppressed"
diff <(sed -n '/ITERATION/,/NOTE FOR BINARY/p' one.out) <(sed -n '/ITERATION/,/NOTE FOR BINARY/p' one_pp.out) >/dev/null ||
  fail "the estimates differ from the run without rotation"
