# EAP person scores with the item parameters of a parameter CSV file (PF):
# the file's lines in the listing, its names as item labels, and scores
# from its values: the all-zero pattern's EAP and posterior SD equal those
# of plain quadrature over the file's b and a (15 points on +-4). A file
# with a field that is not a number stops the run (status 1) with a line
# naming file and line, and is left as it was.
cp "$CASE_DIR/../mml_2pl/files/items.dat" .
run_pellam IN=model.txt LEN=4000000
expect_status 0
expect_line " ... KOVIRT is done ..."
expect_file_line model.out "PARA FILE=given.csv"
expect_file_line model.out "INTERCEPTED ITEM PARAMETERS"
expect_file_line model.out "         Q01    -0.80000     0.85000"
expect_file_line model.out "         Q10     1.00000     1.30000"
grep -qE '^     1  Q01 ' model.out || fail "item fit table without the file's names"
want=$(awk -F, 'NR > 1 { b[NR-1] = $2; a[NR-1] = $3 } END {
  s0 = s1 = s2 = 0
  for (q = 0; q < 15; q++) { x = -4 + q * 8 / 14; L = exp(-x * x / 2)
    for (j = 1; j <= 10; j++) L *= 1 - 1 / (1 + exp(-(a[j] * x - a[j] * b[j])))
    s0 += L; s1 += x * L; s2 += x * x * L }
  m = s1 / s0; printf "%.5f %.5f", m, sqrt(s2 / s0 - m * m) }' given.csv)
got=$(awk 'NR == 4 { print $3, $4 }' model_theta.dat)
[[ $(sed -n 3p items.dat) == 0000000000 ]] || fail "case 3 is not the all-zero pattern"
[[ $got == "$want" ]] || fail "all-zero pattern scored $got, quadrature over the file gives $want"

sed -i 's/^Q03,.*/Q03,abc, 0.95/' given.csv
cp given.csv given.before
run_pellam IN=model.txt LEN=4000000
expect_status 1
expect_file_line model.out " *** ERROR *** PARAMETER FILE given.csv LINE    4: BETA IS NOT A NUMBER"
cmp -s given.csv given.before || fail "the parameter file was changed"
! grep -q "INTERCEPTED ITEM PARAMETERS" model.out || fail "a refused file was used"
