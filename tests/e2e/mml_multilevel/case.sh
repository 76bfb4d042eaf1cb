# A two-level model (THETA=B0+D1; B0=G00+G01*W+U0;) with 40 clusters of ten
# cases and one cluster of a single case, item 1 fixed at a = 1, B = 0, by
# L-BFGS-B (the method that estimates multilevel models): the single-case
# cluster is read and estimated with the rest, and -2 log L, every item
# estimate, G00, G01 and the scale of U0 agree within 0.01 with an
# independent maximisation of the same likelihood (tests/gen/mml_ml_ref.R).
run_pellam IN=model.txt LEN=4000000
expect_status 0
expect_line " End of Estimation using General Optimizer"
grep -qE '^ +10 +10 +10 +10 +10 +10 +10 +10 +10 +10 +1$' model.out ||
  fail "the single-case cluster is not among the samples"
want=$(awk '$1 == "mml_multilevel" { print $2 }' "$CASE_DIR/../../data/estimation/mml_ref.txt")
got=$(awk '/-2 LOG LIKELIHOOD FUNCTION/ { print $5 }' model.out)
awk -v a="$got" -v b="$want" 'BEGIN { d = a - b; exit !(d <= 0.01 && d >= -0.01) }' ||
  fail "-2 log L '$got', independent maximum $want"
awk -v ref="$CASE_DIR/../../data/estimation/mml_ml_par.txt" '
  BEGIN { while ((getline l < ref) > 0) if (l !~ /^#/) p[++n] = l }
  /^ +[1-6]  ITEM[1-6] +2PL / && !seen[$1]++ { B[$1] = $4; a[$1] = $5; rows++ }
  /^    L2:    B0 / { g0 = $3; g1 = $4 }
  /^           U0 / { A = $2 }
  END {
    if (rows != 6 || g1 == "" || A == "") { print "missing rows"; exit 1 }
    if (a[1] != "1.000" || B[1] != "0.000") { print "item 1 not fixed", a[1], B[1]; exit 1 }
    for (j = 2; j <= 6; j++) {
      if ((a[j] - p[j - 1])^2 > 1e-4) { print "a_" j, a[j], p[j - 1]; exit 1 }
      if ((B[j] - p[4 + j])^2 > 1e-4) { print "B_" j, B[j], p[4 + j]; exit 1 }
    }
    if ((g0 - p[11])^2 > 1e-4 || (g1 - p[12])^2 > 1e-4) { print "G", g0, g1; exit 1 }
    if ((A - p[13])^2 > 1e-4) { print "U0", A, p[13]; exit 1 }
  }' model.out || fail "estimates away from the independent maximum"
