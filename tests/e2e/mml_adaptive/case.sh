# EM with adaptive quadrature on two independent dimensions (items 1-6 on
# the first, 7-12 on the second): the run ends CONVERGED at the maximum of
# the likelihood, its -2 log L within 0.01 of an independent maximisation on
# the fixed grid (tests/gen/mml_adaptive_ref.R) and every a and B within
# 0.01 of it. The data are those of the case of two correlated dimensions.
cp "$CASE_DIR/../mml_correlated/files/items.dat" .
run_pellam IN=ad.txt LEN=8000000
expect_status 0
grep -q "ESTIMATION CONVERGED AT" ad.out || fail "not converged: $(grep -A1 'ESTIMATION MAY' ad.out)"
expect_reference_fit mml_adaptive
awk -v ref="$CASE_DIR/../../data/estimation/mml_adaptive_par.txt" '
  BEGIN { while ((getline l < ref) > 0) if (l !~ /^#/) p[++n] = l }
  /^ +[0-9]+  ITEM[0-9]+ +2PL / && !seen[$1]++ {
    j = $1; B[j] = $4; a[j] = (j <= 6) ? $5 : $6; rows++ }
  END {
    if (rows != 12) { print "missing rows"; exit 1 }
    for (j = 1; j <= 12; j++) {
      if ((a[j] - p[j])^2 > 1e-4) { print "a_" j, a[j], p[j]; exit 1 }
      if ((B[j] - p[12 + j])^2 > 1e-4) { print "B_" j, B[j], p[12 + j]; exit 1 }
    }
  }' ad.out || fail "estimates away from the independent maximum"

# On correlated traits adaptive quadrature has no correlated density: EM
# runs on the fixed product grid and reaches the maximum of the correlated
# model there (as mml_correlated), with the note on the listing and the
# line on the window that say so.
source "$CASE_DIR/../correlated_fit.sh"
expect_correlated_fit adc mml_corr 12 6
grep -q "ESTIMATION CONVERGED AT" adc.out || fail "adc: not converged"
expect_file_line adc.out " *** NOTE *** ADAPTIVE=YES: THE LATENT CORRELATIONS ARE ESTIMATED BY EM ON THE FIXED PRODUCT GRID;"
expect_line " ADAPTIVE=YES: the latent correlations are estimated by EM on the fixed product grid (no adaptive quadrature)"
