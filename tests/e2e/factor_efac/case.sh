# Two EFAC factors of the six-item polychoric matrix, varimax-rotated: the
# unrotated loadings are zero above the diagonal and carry no method line,
# the rotation follows, and each rotated row's sum of squares equals the
# listed communality within 0.003 (an orthogonal rotation keeps it).
run_pellam IN=model.txt OUT=model.out LEN=2000000
expect_status 0
for heading in " HISTOGRAM OF EIGENVALUES OF UNALTERED CORRELATION MATRIX" \
               " UNROTATED FACTOR LOADINGS (PATTERN)" \
               " ORTHOGONAL ROTATION, GAMMA =     1.0000"; do
  expect_file_line model.out "$heading"
done
grep -q "^ COMMUNALITIES OBTAINED FROM  2 FACTORS AFTER  *[0-9]* ITERATIONS.$" model.out ||
  fail "no communality heading"
grep -q "^ FACTOR LOADINGS FROM VARIMAX ROTATION *$" model.out || fail "no rotated heading"
! grep -q "^ FOR " model.out || fail "a method line after the EFAC loadings"
! grep -qi "nan" model.out || fail "NaN on the listing"
! grep -q "FAILED TO CONVERGE" model.out || fail "EFAC did not converge"
awk '/COMMUNALITIES OBTAINED FROM/ { part = 1 }
     /UNROTATED FACTOR LOADINGS/ { part = 2 }
     /FACTOR LOADINGS FROM VARIMAX ROTATION/ { part = 3 }
     /AFTER REPLACING LOADINGS/ { part = 4 }
     part == 1 && /^ +[1-6] ITEM[1-6] +[0-9.]+$/ { c[$1] = $3; nc++ }
     part == 2 && /^ +1 ITEM1 / { if ($4 != "0.000") { print "loading (1,2) " $4; bad = 1 } }
     part == 3 && /^ +[1-6] ITEM[1-6] +-?[0-9.]+ +-?[0-9.]+$/ {
       d = $3 * $3 + $4 * $4 - c[$1]; if (d < 0) d = -d
       if (d > 0.003) { printf "item %d: %s %s, communality %s\n", $1, $3, $4, c[$1]; bad = 1 }
       nr++
     }
     END { exit bad || nc != 6 || nr != 6 }' model.out ||
  fail "rotated rows disagree with the communalities"
