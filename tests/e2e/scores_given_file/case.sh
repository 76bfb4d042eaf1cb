# Person scores with the item parameters of a parameter CSV file (PF):
# the file's lines in the listing, its names those of the model's items
# (LABELS), and scores from its values: the all-zero pattern's EAP and
# posterior SD equal those of plain quadrature over the file's b and a (15
# points on +-4). The names decide which item takes which line. Bad files
# and models the file cannot serve are refused (below).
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

# The same lines in another order give the same scores: line k is the item
# it names, not the k-th item.
cp model_theta.dat inorder_theta.dat
cp given.csv given.inorder
{ head -n 1 given.inorder; tail -n +2 given.inorder | tac; } >given.csv
run_pellam IN=model.txt LEN=4000000
expect_status 0
cmp -s model_theta.dat inorder_theta.dat || fail "the lines in reverse order gave other scores"
cp given.inorder given.csv

# The ML and MAP scorers take the file as the EAP scorer does: the same
# -2 log L at the given parameters, and the first cases' estimates are the
# roots of the score function at the file's values (ML: sum a (u - P) = 0;
# MAP: minus theta, the standard normal prior), found by bisection.
eap_fit=$(grep "AT THE GIVEN PARAMETERS" model.out)
[[ -n $eap_fit ]] || fail "no -2 log L at the given parameters (EAP)"
for trait in ML MAP; do
  sed "s/TR=EAP;/TR=$trait;/" model.txt >"$trait.txt"
  run_pellam IN="$trait.txt" LEN=4000000
  expect_status 0
  expect_file_line "$trait.out" "PARA FILE=given.csv"
  expect_file_line "$trait.out" "         Q01    -0.80000     0.85000"
  expect_file_line "$trait.out" "$eap_fit"
  for k in 1 2 4; do
    want=$(sed -n "${k}p" items.dat | awk -v map=$([[ $trait == MAP ]] && echo 1 || echo 0) '
      NR == FNR { if (FNR > 1) { split($0, f, ","); b[FNR - 1] = f[2]; a[FNR - 1] = f[3] }; next }
      function score(t,   s, j, p) { s = map ? -t : 0
        for (j = 1; j <= 10; j++) { p = 1 / (1 + exp(-a[j] * (t - b[j]))); s += a[j] * (substr($0, j, 1) - p) }
        return s }
      { lo = -4; hi = 4; for (i = 0; i < 60; i++) { m = (lo + hi) / 2; if (score(m) > 0) lo = m; else hi = m }
        printf "%.5f", (lo + hi) / 2 }' given.csv -)
    got=$(awk -v r=$((k + 1)) 'NR == r { print $3 }' "${trait}_theta.dat")
    awk -v a="$got" -v b="$want" 'BEGIN { exit !((a - b)^2 < 2e-4^2) }' ||
      fail "$trait: case $k scored $got, the score function's root at the file's values is $want"
  done
done

# A file that nothing reads (no person scores) is named as having no effect.
sed 's/ TR=EAP;//' model.txt >noscores.txt
run_pellam IN=noscores.txt LEN=4000000
expect_status 0
expect_file_line noscores.out " *** NOTE *** MODEL PF= HAS NO EFFECT: ONLY THE PERSON SCORES OF TRAIT=ML, EAP OR MAP"
! grep -q "INTERCEPTED ITEM PARAMETERS" noscores.out || fail "the file was read without scores"

# The file is checked whole before it changes anything: a field that is not
# a number, a first line that is an item (no header), no item line, a value
# no model takes. Each stops the
# run (status 1) with a line naming the file and the line; the file is left
# as it was and no score is written.
cp given.csv given.ok
rm -f model_theta.dat
refused_file() {  # LINE: the run refuses given.csv as it stands with LINE
  cp given.csv given.before
  run_pellam IN=model.txt LEN=4000000
  expect_status 1
  expect_file_line model.out " *** ERROR *** PARAMETER FILE given.csv$1"
  cmp -s given.csv given.before || fail "the parameter file was changed"
  ! grep -q "INTERCEPTED ITEM PARAMETERS" model.out || fail "a refused file was used"
  expect_no_file model_theta.dat
}
sed 's/^Q03,.*/Q03,abc, 0.95/' given.ok >given.csv
refused_file " LINE    4: BETA IS NOT A NUMBER"
while IFS='|' read -r content line; do
  printf '%b' "$content" >given.csv
  refused_file "$line"
done <<'CASES'
Q01, -0.8, 0.85\nQ02, 0.1, 1.2\n| LINE    1: AN ITEM LINE WHERE THE HEADER LINE BELONGS
ITEMNAME,BETA(B),ALPHA\n|: NO ITEM LINE AFTER THE HEADER LINE
CASES
# A value no model takes: a slope of 0 or outside -1000 to 1000, a
# difficulty outside -1000 to 1000.
while IFS='|' read -r edit line; do
  sed "$edit" given.ok >given.csv
  refused_file "$line"
done <<'CASES'
s/^Q02,.*/Q02, 0.1, 0/| LINE    3: ITEM Q02: ALPHA (THE SLOPE) IS 0: THE ITEM HAS NO DIFFICULTY
s/^Q02,.*/Q02, -1e308, 1e308/| LINE    3: ITEM Q02: ALPHA (THE SLOPE) IS OUTSIDE -1000 TO 1000 (1E+308)
s/^Q01,.*/Q01, 1e10, 0.5/| LINE    2: ITEM Q01: BETA(B) (THE DIFFICULTY) IS OUTSIDE -1000 TO 1000 (1E+10)
s/^Q01,.*/Q01, 0.1, 5000/| LINE    2: ITEM Q01: ALPHA (THE SLOPE) IS OUTSIDE -1000 TO 1000 (5000)
CASES
# The names: a name that is no item of the model, an item on two lines, an
# item without a line.
while IFS='|' read -r edit line; do
  sed "$edit" given.ok >given.csv
  refused_file "$line"
done <<'CASES'
s/^Q03,/ITEM3,/| LINE    4: ITEM3 IS NO ITEM OF THE MODEL
s/^Q03,/Q02,/| LINE    4: ITEM Q02 STANDS ON LINE    3 ALREADY
/^Q07,/d|: ITEM Q07 OF THE MODEL HAS NO LINE
CASES

# A model the file cannot serve (items that are not dichotomous) is refused
# before the estimation, not after it.
cp given.ok given.csv
sed 's/BI=Q01-Q10;/GR=Q01-Q10;/' model.txt >graded.txt
run_pellam IN=graded.txt LEN=4000000
expect_status 1
expect_no_output "Iteration:"
grep -q "^ \*\*\* ERROR \*\*\* PARAMETER FILE given.csv: ITEM   1 IS NOT DICHOTOMOUS" graded.out ||
  fail "graded model not refused"
! grep -q "LOG LIKELIHOOD" graded.out || fail "the model was fitted first"
