# Estimations that are refused: by a model check, for an optimizer code that
# names no method, by EM's own check, for a method that does not reach the
# model (a two-level model by EM), for a model whose likelihood has a ridge
# and no maximum (a two-level model whose level-2 intercept and every item
# intercept are free). Each says why on the window and the
# listing, lists no estimates, runs no scoring (TR=EA asks for it), and the
# run ends with status 2 after its closing lines.
while IFS='|' read -r model line closing; do
  run_pellam IN="$model.txt" LEN=4000000
  expect_status 2
  expect_line "$line"
  expect_line "$closing"
  expect_line " ... KOVIRT is done ..."
  expect_file_line "$model.out" "$line"
  expect_file_line "$model.out" "$closing"
  ! grep -q "PARAMETER ESTIMATES\|ITEM FITS\|Iteration:" "$model.out" ||
    fail "$model: estimates or scores listed after the refusal"
  expect_tail "$model.out" '^  CPU time = '
done <<'CASES'
newton5| Estimation method NEWTON = 5 is not available!| General Optimizer Method Check Failed! Exit!
em_1pl| EM ESTIMATES NO PARAMETERS SHARED BY ITEMS (1PL, RATING SCALE, EQUAL PARAMETERS): USE OPT=1, 3 OR 7| General EM Method Check Failed! Exit!
rc_groups| Ramsy Curve Method doesn't support correlation matrix now!| General MML Model Check Failed! Exit!
rc_sqp| Ramsay Curve densities are estimated by L-BFGS-B or EM (NEWTON 1 or 2) only!| General MML Model Check Failed! Exit!
ml_em| Multilevel models are estimated by L-BFGS-B (NEWTON 1) only!| General MML Model Check Failed! Exit!
ml_nolocation| The multilevel model does not fix the trait's location: G0 of B0 and every item's intercepts are free, so that they trade against each other (fix an intercept in CONSTRAINTS, such as $1B1=0.0;)!| General MML Model Check Failed! Exit!
CASES
