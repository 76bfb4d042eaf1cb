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
