# The correlation stage of a FACTOR section with MATRIX=COR: the frequency
# table, the average thresholds and the polychoric matrix of six
# four-category items agree with pairwise ML polychoric correlations of R's
# polycor (0.002; tests/gen/e2e_polychoric.R); eight binary items with BI
# give the Bonett-Price tetrachoric matrix; at print level 9 the listing of
# the input codes shows a missing response as a dash.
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
# Print level 9 lists the codes of the first 30 cases before the pairs: the
# items coded 0-3 are recoded to categories 1-4, and a missing response
# (1E30 in the data; its code moves with the recoding) prints as a dash in
# its four-character field, never as asterisks.
run_pellam IN=poly_dump.txt OUT=poly_dump.out LEN=2000000
expect_status 0
awk 'FNR == NR { if (FNR <= 30) { for (i = 1; i <= 6; i++) { v = substr($0, 5 * i - 4, 5) + 0
                   want[FNR, i] = v >= 1e30 ? "-" : v + 1 } }; next }
     /^WRITE INPUT DATA$/ { d = 1; next }
     d && n < 30 { n++; if (NF != 6 || index($0, "*")) { print "line " n ": " $0; bad = 1; next }
                   for (i = 1; i <= 6; i++) if ($i != want[n, i]) { print "case " n ": " $0; bad = 1; next } }
     END { if (n != 30) { print n " cases listed"; bad = 1 }; exit bad }' \
  poly_dump.dat poly_dump.out >dump.txt || fail "the input listing: $(cat dump.txt)"
grep -q "POLYCHORIC CORRELATION MATRIX" poly_dump.out || fail "no matrix after the listing"
