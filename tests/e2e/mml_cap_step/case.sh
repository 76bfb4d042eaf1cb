# A 2PL on 200 items and 10000 cases (tests/gen/mml_cap_step_data.R, run
# here; R's default generator) whose L-BFGS-B end point lies at a step of
# the likelihood: the probability of item 129 at grid point 13 is capped at
# exactly 1 (exp(z) just above 1000), so leaving that point raises -2 log L
# by 0.17 at once, and a few gradient entries stay above the verdict's
# tolerance (item 96's slope at 1.66, the tolerance 1). The run ends once
# its iterations no longer lower -2 log L, within 50 iterations and 80
# walks of the likelihood and its gradient (counted as in mml_walks: one
# likelihood line per walk at PRINT LE=2, plus the verdict's), CONVERGED
# with the note that names the capped probability, at the -2 log L of the
# step, 2015498.651 (within 0.01), where the earlier stop rule also ended;
# the window's iteration lines show -2 log L in full. The steps of the cap
# give the likelihood several such points: BFGS in R reaches one 0.05 lower
# (tests/gen/mml_cap_step_ref.R, mml_cap_step_r in
# tests/data/estimation/mml_ref.txt), and no -2 log L may lie below that.
command -v Rscript >/dev/null 2>&1 || skip "Rscript not found"
Rscript "$CASE_DIR/../../gen/mml_cap_step_data.R" items.dat || fail "the data generator failed"
[[ $(wc -l <items.dat) -eq 10000 ]] || fail "items.dat: not 10000 cases"
run_pellam IN=model.txt LEN=80000000
expect_status 0
grep -q "^  ESTIMATION CONVERGED AT" model.out || fail "no convergence: $(grep -A1 '^  ESTIMATION' model.out)"
grep -qE "^  NOTE: THE GRADIENT ENTRY OF PARAMETER [0-9]+ IS .*THE PROBABILITY OF ITEM 129 IS CAPPED AT 1 AT GRID POINT 13$" model.out ||
  fail "no note on the capped probability: $(grep '^  NOTE' model.out)"
iterations=$(awk '/^  ESTIMATION CONVERGED AT/ { print $4 }' model.out)
((iterations <= 50)) || fail "$iterations iterations, at most 50"
walks=$(($(grep -c "log likelihood=" model.out) + 1))
((walks <= 80)) || fail "$walks walks, at most 80"
got=$(awk '/-2 LOG LIKELIHOOD FUNCTION/ { print $5 }' model.out)
awk -v a="$got" 'BEGIN { d = a - 2015498.651; exit !(d <= 0.01 && d >= -0.01) }' ||
  fail "-2 log L '$got', the step lies at 2015498.651"
r=$(awk '$1 == "mml_cap_step_r" { print $2 }' "$CASE_DIR/../../data/estimation/mml_ref.txt")
awk -v a="$got" -v r="$r" 'BEGIN { exit !(r != "" && a >= r - 0.01) }' ||
  fail "-2 log L '$got' below the independent best $r"
last=$(grep '^Iteration:' .stdout | tail -n 1 | sed 's/.*Loglikelihood://')
awk -v a="$last" -v b="$got" 'BEGIN { d = a - b; exit !(d <= 0.001 && d >= -0.001) }' ||
  fail "last iteration line '$last', listing $got"
