# The correlation stage of a FACTOR section with MATRIX=COR: the frequency
# table, the average thresholds and the polychoric matrix of six
# four-category items agree with pairwise ML polychoric correlations of R's
# polycor (0.002; tests/gen/e2e_polychoric.R); eight binary items with BI
# give the Bonett-Price tetrachoric matrix.
run_pellam IN=poly.txt OUT=poly.out LEN=2000000
expect_status 0
grep -q "  POLYCHORIC CORRELATION MATRIX BETWEEN DISCRETE VARIABLES" poly.out || fail "no matrix"
awk -v tol=0.002 -v matrix='POLYCHORIC CORRELATION MATRIX' -f compare.awk poly_ref.txt poly.out ||
  fail "polychoric listing disagrees with polycor"
run_pellam IN=bin.txt OUT=bin.out LEN=2000000
expect_status 0
awk -v tol=0.0006 -v matrix='TETROCHORIC CORRELATION' -f compare.awk bin_ref.txt bin.out ||
  fail "tetrachoric listing disagrees with the closed form"
# A seventh item whose every response is the omit code has no category: it
# is named in a NOTE and left out, and the six others keep the figures they
# have without it.
run_pellam IN=poly_blank.txt OUT=poly_blank.out LEN=2000000
expect_status 0
grep -q " NOTE: VARIABLE ITEM7    HAS FEWER THAN TWO OBSERVED CATEGORIES;" poly_blank.out ||
  fail "no note on the empty item"
! grep -q "NaN" poly_blank.out || fail "NaN in the listing"
awk -v tol=0.002 -v matrix='POLYCHORIC CORRELATION MATRIX' -f compare.awk poly_ref.txt poly_blank.out ||
  fail "the six items' figures change with the empty item"
run_pellam IN=bin_blank.txt OUT=bin_blank.out LEN=2000000
expect_status 0
grep -q " NOTE: VARIABLE ITEM9    HAS FEWER THAN TWO OBSERVED CATEGORIES;" bin_blank.out ||
  fail "no note on the empty binary item"
awk -v tol=0.0006 -v matrix='TETROCHORIC CORRELATION' -f compare.awk bin_ref.txt bin_blank.out ||
  fail "the eight binary items' figures change with the empty item"
awk '/^     ITEM9 / { for (k = 2; k < NF; ++k) if ($k != "0.000") exit 1 }' bin_blank.out ||
  fail "the empty item correlates with another"
