# Two highly correlated latent dimensions (items 1-15 on the first, 16-32
# on the second, simulated with r = 0.85), the correlation freed by its own
# statement (L-BFGS-B) or by MO=FU (EM): -2 log L, every item estimate and
# the correlation agree with an independent maximisation of the same
# likelihood (tests/gen/mml_corr85_ref.R), and the correlation stays below 1.
# The twelve-item case mml_correlated reaches the same code in the
# sanitizer stage.
source "$CASE_DIR/../correlated_fit.sh"
for m in st1 fu2; do expect_correlated_fit $m mml_corr85 32 15; done
