# Two latent dimensions whose correlation has its maximum near 1 (items 1-8
# and 9-16, simulated with r = 0.99, fitted on 31 nodes: r 0.984 at the
# maximum, tests/gen/mml_corr_edge_ref.R). The correlation lies in the
# region where the end-point test moves it alone towards 0 in search of a
# lower point (probe_plateau); at a true maximum every such trial lies
# higher, and each estimator (L-BFGS-B, EM by MO=FU, the unconstrained
# minimiser) ends CONVERGED at the independent maximum: -2 log L within
# 0.01, every a, B and the correlation within 0.01.
source "$CASE_DIR/../correlated_fit.sh"
for m in st1 fu2 st3; do
  expect_correlated_fit $m mml_corr_edge 16 8
  grep -q '^  ESTIMATION CONVERGED AT' $m.out ||
    fail "$m: $(grep -h -E 'ESTIMATION|SOLVER STOPPED' $m.out)"
done
