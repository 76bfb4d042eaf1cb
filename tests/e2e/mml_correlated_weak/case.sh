# Two correlated latent dimensions that four items each tell little about
# (simulated with r = 0.8), the correlation freed by MO=FU (EM) or by its own
# statement (L-BFGS-B): -2 log L, every item estimate and the correlation
# agree with an independent maximisation of the same likelihood
# (tests/gen/mml_corr_weak_ref.R). Here the E-step leaves most of the
# information on the correlation missing: a correlation step that fits it to
# early item estimates runs it to 1, where the likelihood is 2.9 worse.
source "$CASE_DIR/../correlated_fit.sh"
for m in fu2 st1; do expect_correlated_fit $m mml_corr_weak 8 4; done
