# The oblisim (OB) and primary product function-plane (PP) rotations of two
# maximum-likelihood factors of the six-item polychoric matrix: each lists
# its iterations, the pattern with its VP and the factor correlations with a
# unit diagonal and a correlation below one in magnitude.
for r in OB PP; do
  run_pellam IN=model_$r.txt OUT=model_$r.out LEN=2000000
  expect_status 0
  case $r in
    OB) title="OBLISIM ROTATION" ;;
    PP) title="PRIMARY PRODUCT FUNCTIONPLANE ROTATION" ;;
  esac
  expect_file_line model_$r.out " $title"
  grep -q "^ FACTOR LOADINGS FROM $title *$" model_$r.out || fail "$r: no rotated heading"
  expect_file_line model_$r.out " FACTOR CORRELATIONS FOR ROTATED FACTORS"
  expect_file_line model_$r.out "     F1             1.000"
  grep -q "^     F2            [ -]0\.[0-9][0-9][0-9]      1\.000$" model_$r.out ||
    fail "$r: no factor correlation row with a unit diagonal"
  awk '/FACTOR LOADINGS FROM/ { on = 1 } /VP IS COMPUTED/ { on = 0 }
       on && /^ +[1-6] ITEM[1-6] +-?[0-9]\.[0-9][0-9][0-9] +-?[0-9]\.[0-9][0-9][0-9]$/ { n++ }
       END { exit n != 6 }' model_$r.out || fail "$r: pattern rows missing"
  ! grep -q "NaN" model_$r.out || fail "$r: NaN in the listing"
done
