# Two correlated latent dimensions (items 1-6 on the first, 7-12 on the
# second), the correlation freed by its own statement (L-BFGS-B and EM) or
# by MO=FU (EM): -2 log L, every item estimate and the correlation agree
# with an independent maximisation of the same likelihood (weights of
# the correlated normal scaled to the sum of the product weights;
# tests/gen/mml_corr_ref.R).
ref="$CASE_DIR/../../data/estimation/mml_corr_par.txt"
want=$(awk '$1 == "mml_corr" { print $2 }' "$CASE_DIR/../../data/estimation/mml_ref.txt")
for m in st1 st2 fu2; do
  run_pellam IN=$m.txt LEN=8000000
  expect_status 0
  got=$(awk '/-2 LOG LIKELIHOOD FUNCTION/ { print $5 }' $m.out)
  awk -v a="$got" -v b="$want" 'BEGIN { d = a - b; exit !(d <= 0.01 && d >= -0.01) }' ||
    fail "$m: -2 log L '$got', independent maximum $want"
  awk -v ref="$ref" '
    BEGIN { while ((getline l < ref) > 0) if (l !~ /^#/) p[++n] = l }
    /^ +[0-9]+  ITEM[0-9]+ +2PL / && !seen[$1]++ {
      j = $1; B[j] = $4; a[j] = (j <= 6) ? $5 : $6; rows++ }
    /^        F2 / && r == "" { r = $2 }
    END {
      if (rows != 12 || r == "") { print "missing rows"; exit 1 }
      for (j = 1; j <= 12; j++) {
        if ((a[j] - p[j])^2 > 1e-4) { print "a_" j, a[j], p[j]; exit 1 }
        if ((B[j] - p[12 + j])^2 > 1e-4) { print "B_" j, B[j], p[12 + j]; exit 1 }
      }
      if ((r - p[25])^2 > 1e-4) { print "r", r, p[25]; exit 1 }
    }' $m.out || fail "$m: estimates away from the independent maximum"
done
