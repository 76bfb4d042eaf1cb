# A 2PL on 200 items and 10000 cases (tests/gen/mml_cap_step_data.R, run
# here; R's default generator) with a steep item whose probability at grid
# point 13 lies just above exp(z) = 1000, where a cap of the probability at
# 1 used to make a step of the likelihood and an end point short of the
# maximum. The model's own likelihood is smooth there: the run ends
# CONVERGED within 50 iterations and 80 walks of the likelihood and its
# gradient (counted as in mml_walks: one likelihood line per walk at PRINT
# LE=2, plus the verdict's), with no note of a step, at the maximum that
# BFGS in R finds independently (tests/gen/mml_cap_step_ref.R,
# mml_cap_step_r in tests/data/estimation/mml_ref.txt): -2 log L within
# 0.01 of it; the window's iteration lines show -2 log L in full.
command -v Rscript >/dev/null 2>&1 || skip "Rscript not found"
Rscript "$CASE_DIR/../../gen/mml_cap_step_data.R" items.dat || fail "the data generator failed"
[[ $(wc -l <items.dat) -eq 10000 ]] || fail "items.dat: not 10000 cases"
run_pellam IN=model.txt LEN=80000000
expect_status 0
grep -q "^  ESTIMATION CONVERGED AT" model.out || fail "no convergence: $(grep -A1 '^  ESTIMATION' model.out)"
! grep -q "^  NOTE: THE GRADIENT ENTRY" model.out || fail "a note of a step: $(grep '^  NOTE' model.out)"
iterations=$(awk '/^  ESTIMATION CONVERGED AT/ { print $4 }' model.out)
((iterations <= 50)) || fail "$iterations iterations, at most 50"
walks=$(($(grep -c "log likelihood=" model.out) + 1))
((walks <= 80)) || fail "$walks walks, at most 80"
got=$(awk '/-2 LOG LIKELIHOOD FUNCTION/ { print $5 }' model.out)
r=$(awk '$1 == "mml_cap_step_r" { print $2 }' "$CASE_DIR/../../data/estimation/mml_ref.txt")
awk -v a="$got" -v r="$r" 'BEGIN { d = a - r; exit !(r != "" && d <= 0.01 && d >= -0.01) }' ||
  fail "-2 log L '$got', the independent maximum $r"
last=$(grep '^Iteration:' .stdout | tail -n 1 | sed 's/.*Loglikelihood://')
awk -v a="$last" -v b="$got" 'BEGIN { d = a - b; exit !(d <= 0.001 && d >= -0.001) }' ||
  fail "last iteration line '$last', listing $got"
