# Two highly correlated latent dimensions (items 1-15 on the first, 16-32
# on the second, simulated with r = 0.85), the correlation freed by its own
# statement (L-BFGS-B) or by MO=FU (EM): -2 log L, every item estimate and
# the correlation agree with an independent maximisation of the same
# likelihood (tests/gen/mml_corr85_ref.R), and the correlation stays below 1.
# The twelve-item case mml_correlated reaches the same code in the
# sanitizer stage.
ref="$CASE_DIR/../../data/estimation/mml_corr85_par.txt"
want=$(awk '$1 == "mml_corr85" { print $2 }' "$CASE_DIR/../../data/estimation/mml_ref.txt")
for m in st1 fu2; do
  run_pellam IN=$m.txt LEN=8000000
  expect_status 0
  got=$(awk '/-2 LOG LIKELIHOOD FUNCTION/ { print $5 }' $m.out)
  awk -v a="$got" -v b="$want" 'BEGIN { d = a - b; exit !(d <= 0.01 && d >= -0.01) }' ||
    fail "$m: -2 log L '$got', independent maximum $want"
  awk -v ref="$ref" '
    BEGIN { while ((getline l < ref) > 0) if (l !~ /^#/) p[++n] = l }
    /^ +[0-9]+  ITEM[0-9]+ +2PL / && !seen[$1]++ {
      j = $1; B[j] = $4; a[j] = (j <= 15) ? $5 : $6; rows++ }
    /^        F2 / && r == "" { r = $2 }
    END {
      if (rows != 32 || r == "") { print "missing rows"; exit 1 }
      for (j = 1; j <= 32; j++) {
        if ((a[j] - p[j])^2 > 1e-4) { print "a_" j, a[j], p[j]; exit 1 }
        if ((B[j] - p[32 + j])^2 > 1e-4) { print "B_" j, B[j], p[32 + j]; exit 1 }
      }
      if ((r - p[65])^2 > 1e-4 || r >= 0.9995) { print "r", r, p[65]; exit 1 }
    }' $m.out || fail "$m: estimates away from the independent maximum"
done
