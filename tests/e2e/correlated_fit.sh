# correlated_fit.sh: sourced by the end-to-end cases of 2PL items on two
# correlated latent dimensions, the first ITEMS1 items on the first.
# expect_correlated_fit MODEL KEY ITEMS ITEMS1: runs the model file MODEL.txt;
# its -2 log L agrees within 0.01 with the independent maximum stored under
# KEY in tests/data/estimation/mml_ref.txt, and every a, B and the
# correlation within 0.01 with tests/data/estimation/KEY_par.txt (a_1..a_J,
# B_1..B_J, r), the correlation below 0.9995.
expect_correlated_fit() {
  local m=$1 key=$2 J=$3 J1=$4 want got
  local ref="$CASE_DIR/../../data/estimation/${key}_par.txt"
  want=$(awk -v k="$key" '$1 == k { print $2 }' "$CASE_DIR/../../data/estimation/mml_ref.txt")
  run_pellam IN=$m.txt LEN=8000000
  expect_status 0
  got=$(awk '/-2 LOG LIKELIHOOD FUNCTION/ { print $5 }' $m.out)
  awk -v a="$got" -v b="$want" 'BEGIN { d = a - b; exit !(d <= 0.01 && d >= -0.01) }' ||
    fail "$m: -2 log L '$got', independent maximum $want"
  awk -v ref="$ref" -v J="$J" -v J1="$J1" '
    BEGIN { while ((getline l < ref) > 0) if (l !~ /^#/) p[++n] = l }
    /^ +[0-9]+  ITEM[0-9]+ +2PL / && !seen[$1]++ {
      j = $1; B[j] = $4; a[j] = (j <= J1) ? $5 : $6; rows++ }
    /^        F2 / && r == "" { r = $2 }
    END {
      if (rows != J || r == "") { print "missing rows"; exit 1 }
      for (j = 1; j <= J; j++) {
        if ((a[j] - p[j])^2 > 1e-4) { print "a_" j, a[j], p[j]; exit 1 }
        if ((B[j] - p[J + j])^2 > 1e-4) { print "B_" j, B[j], p[J + j]; exit 1 }
      }
      if ((r - p[2 * J + 1])^2 > 1e-4 || r >= 0.9995) { print "r", r, p[2 * J + 1]; exit 1 }
    }' $m.out || fail "$m: estimates away from the independent maximum"
}
