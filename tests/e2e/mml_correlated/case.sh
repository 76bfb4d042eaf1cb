# Two correlated latent dimensions (items 1-6 on the first, 7-12 on the
# second), the correlation freed by its own statement (L-BFGS-B and EM) or
# by MO=FU (EM): -2 log L, every item estimate and the correlation agree
# with an independent maximisation of the same likelihood (weights of
# the correlated normal scaled to the sum of the product weights;
# tests/gen/mml_corr_ref.R). EM stopped by the gradient's norm (CM=C3)
# reaches it too: the correlation's gradient is a difference of the
# likelihood on both sides, which is 0 at the maximum.
source "$CASE_DIR/../correlated_fit.sh"
for m in st1 st2 fu2 c3; do expect_correlated_fit $m mml_corr 12 6; done
grep -q "ESTIMATION CONVERGED AT" c3.out || fail "c3: EM stopped by the gradient did not converge"
