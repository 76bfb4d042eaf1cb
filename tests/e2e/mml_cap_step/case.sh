# A 2PL on 200 items and 10000 cases (tests/gen/mml_cap_step_data.R, run
# here; R's default generator) with steep and extreme items, where the
# likelihood was once a staircase of capped probabilities: on the model's
# own likelihood L-BFGS-B ends within 40 iterations and 40 walks of the
# likelihood and its gradient (counted as in mml_walks: one likelihood line
# per walk at PRINT LE=2, plus the verdict's), CONVERGED without a note, at
# the maximum that R's BFGS reaches (tests/gen/mml_cap_step_ref.R,
# mml_cap_step_r in tests/data/estimation/mml_ref.txt) within 0.01; the
# window's iteration lines show -2 log L in full.
command -v Rscript >/dev/null 2>&1 || skip "Rscript not found"
Rscript "$CASE_DIR/../../gen/mml_cap_step_data.R" items.dat || fail "the data generator failed"
[[ $(wc -l <items.dat) -eq 10000 ]] || fail "items.dat: not 10000 cases"
run_pellam IN=model.txt LEN=80000000
expect_status 0
grep -q "^  ESTIMATION CONVERGED AT" model.out || fail "no convergence: $(grep -A1 '^  ESTIMATION' model.out)"
! grep -q "^  NOTE:" model.out || fail "a note under the verdict: $(grep '^  NOTE' model.out)"
iterations=$(awk '/^  ESTIMATION CONVERGED AT/ { print $4 }' model.out)
((iterations <= 40)) || fail "$iterations iterations, at most 40"
walks=$(($(grep -c "log likelihood=" model.out) + 1))
((walks <= 40)) || fail "$walks walks, at most 40"
got=$(awk '/-2 LOG LIKELIHOOD FUNCTION/ { print $5 }' model.out)
r=$(awk '$1 == "mml_cap_step_r" { print $2 }' "$CASE_DIR/../../data/estimation/mml_ref.txt")
awk -v a="$got" -v r="$r" 'BEGIN { d = a - r; exit !(r != "" && d <= 0.01 && d >= -0.01) }' ||
  fail "-2 log L '$got', the independent maximum $r"
last=$(grep '^Iteration:' .stdout | tail -n 1 | sed 's/.*Loglikelihood://')
awk -v a="$last" -v b="$got" 'BEGIN { d = a - b; exit !(d <= 0.001 && d >= -0.001) }' ||
  fail "last iteration line '$last', listing $got"
