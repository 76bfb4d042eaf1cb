# The rating scale model: the items share their thresholds, the last one
# fixed at 0 (listed 0.000 with a dash for its standard error), and each
# has its location S_1. -2 log L, the free threshold and every location
# agree within 0.01, and the standard errors of all of them within 0.005,
# with an independent maximisation of the same likelihood and its Hessian
# (tests/gen/mml_rsm_ref.R). A model of one rating scale item is refused
# before the estimation (status 2). Data: those of the case estimate_notes.
cp "$CASE_DIR/../estimate_notes/files/poly.dat" .
run_pellam IN=rs.txt LEN=4000000
expect_status 0
want=$(awk '$1 == "mml_rsm" { print $2 }' "$CASE_DIR/../../data/estimation/mml_ref.txt")
got=$(awk '/-2 LOG LIKELIHOOD FUNCTION/ { print $5 }' rs.out)
awk -v a="$got" -v b="$want" 'BEGIN { d = a - b; exit !(d <= 0.01 && d >= -0.01) }' ||
  fail "-2 log L '$got', independent maximum $want"
awk -v ref="$CASE_DIR/../../data/estimation/mml_rsm_par.txt" '
  BEGIN { while ((getline l < ref) > 0) if (l !~ /^#/) p[++n] = l }
  /^ +[1-5]  ITEM[1-5] +RSM / && !seen[$1]++ {
    j = $1; B1[j] = $4; B2[j] = $5; S[j] = $7; rows++; getline
    if ($1 != "s.e.") { print "no s.e. line"; exit 1 }
    eB1[j] = $2; eB2[j] = $3; eS[j] = $5 }
  function near(x, y, tol) { return (x - y)^2 <= tol * tol }
  END {
    if (rows != 5) { print "missing rows"; exit 1 }
    for (j = 1; j <= 5; j++) {
      if (!near(B1[j], p[1], 0.01) || !near(eB1[j], p[7], 0.005)) { print "B_1", B1[j], eB1[j]; exit 1 }
      if (B2[j] != "0.000" || eB2[j] != "-") { print "B_2", B2[j], eB2[j]; exit 1 }
      if (!near(S[j], p[1 + j], 0.01) || !near(eS[j], p[7 + j], 0.005)) {
        print "S_1 of item " j, S[j], eS[j]; exit 1 }
    }
  }' rs.out || fail "estimates or standard errors away from the independent maximum"
run_pellam IN=one.txt LEN=4000000
expect_status 2
expect_output "*** ERROR *** A RATING SCALE MODEL NEEDS AT LEAST TWO ITEMS"
grep -q "A RATING SCALE MODEL NEEDS AT LEAST TWO ITEMS" one.out || fail "the listing gives no reason"
! grep -q "ESTIMATION CONVERGED\|ESTIMATION MAY NOT" one.out || fail "estimates listed"
