# A latent variance freed in VARIANCES is estimated from its statement's
# start value. One dimension (eight Rasch items, trait SD 1.5): by L-BFGS-B
# and by the unconstrained minimiser (NEWTON 3), -2 log L, every B and the
# variance within 0.01 and its standard error within 0.005 of an
# independent maximisation of the same likelihood (tests/gen/mml_variance_ref.R);
# the same model as a 1PL has the same -2 log L within 0.01 and its slope
# squared is the variance. Two dimensions (twelve Rasch items, variances
# and covariance free): -2 log L, V1, V2 and C within 0.01 of the
# reference. A free variance that EM would not estimate, or that every free
# slope makes undetermined (a 2PL), is refused before the estimation
# (status 2) and no estimate is listed; so is one asked of MCEM or MCMC.
ref="$CASE_DIR/../../data/estimation/mml_var_par.txt"
reference() { awk -v k="$1" '$1 == k { print $2 }' "$CASE_DIR/../../data/estimation/mml_ref.txt"; }
near() { awk -v a="$1" -v b="$2" -v t="$3" 'BEGIN { d = a - b; exit !(d <= t && d >= -t) }'; }
fit_of() { awk '/-2 LOG LIKELIHOOD FUNCTION/ { print $5 }' "$1"; }
cp "$CASE_DIR/../mml_correlated/files/items.dat" corr.dat
for m in r1 u1; do
  run_pellam IN=$m.txt LEN=4000000
  expect_status 0
  grep -q "ESTIMATION CONVERGED AT" $m.out || fail "$m: not converged"
  near "$(fit_of $m.out)" "$(reference mml_var1)" 0.01 ||
    fail "$m: -2 log L $(fit_of $m.out), independent maximum $(reference mml_var1)"
  awk -v ref="$ref" '
    BEGIN { while ((getline l < ref) > 0) if (l !~ /^#/) p[++n] = l }
    /^ +[1-8]  ITEM[1-8] +RM / && !seen[$1]++ { B[$1] = $4; rows++ }
    /^        F1 / && v == "" { v = $2; getline; if ($1 == "s.e.") se = $2 }
    END {
      if (rows != 8 || v == "" || se == "") { print "missing rows"; exit 1 }
      for (j = 1; j <= 8; j++) if ((B[j] - p[j])^2 > 1e-4) { print "B_" j, B[j], p[j]; exit 1 }
      if ((v - p[9])^2 > 1e-4 || (se - p[10])^2 > 2.5e-5) { print "variance", v, se; exit 1 }
    }' $m.out || fail "$m: estimates away from the independent maximum"
done
run_pellam IN=p1.txt LEN=4000000
expect_status 0
near "$(fit_of p1.out)" "$(fit_of r1.out)" 0.01 || fail "1PL -2 log L $(fit_of p1.out), $(fit_of r1.out)"
a=$(awk '/^ +1  ITEM1 +1PL / { print $5; exit }' p1.out)
v=$(awk '/^        F1 / { print $2; exit }' r1.out)
near "$(awk -v a="$a" 'BEGIN { print a * a }')" "$v" 0.01 || fail "1PL slope $a, variance $v"
run_pellam IN=r2.txt LEN=4000000
expect_status 0
near "$(fit_of r2.out)" "$(reference mml_var2)" 0.01 ||
  fail "two dimensions: -2 log L $(fit_of r2.out), independent maximum $(reference mml_var2)"
awk -v ref="$ref" '
  BEGIN { while ((getline l < ref) > 0) if (l !~ /^#/) p[++n] = l }
  /^        F1 / && v1 == "" { v1 = $2 }
  /^        F2 / && v2 == "" { c = $2; v2 = $3 }
  END {
    if ((v1 - p[23])^2 > 1e-4 || (v2 - p[24])^2 > 1e-4 || (c - p[25])^2 > 1e-4) {
      print "V1 " v1 " V2 " v2 " C " c; exit 1 }
  }' r2.out || fail "two dimensions: the covariance matrix away from the independent maximum"
for m in e1 f1; do
  run_pellam IN=$m.txt LEN=4000000
  expect_status 2
  expect_output "The variance of F1 "
  grep -q "The variance of F1 " $m.out || fail "$m: the listing gives no reason"
  ! grep -q "ESTIMATION CONVERGED\|ESTIMATION MAY NOT" $m.out || fail "$m: estimates listed"
done
# Monte Carlo EM and the Gibbs samplers keep the factors standard normal.
run_pellam IN=mc.txt LEN=4000000
expect_status 2
grep -q "MCEM CANNOT ESTIMATE THIS MODEL: THE VARIANCE OF F1 IS FREE" mc.out || fail "MCEM: no refusal"
run_pellam IN=mb.txt LEN=4000000
expect_status 2
grep -q "REASON: THE VARIANCE OF F1 IS FREE" mb.out || fail "MCMC: no refusal"
