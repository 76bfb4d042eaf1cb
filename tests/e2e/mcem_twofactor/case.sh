# ESTIMATE=MCEM on the two-factor graded set of the core's tests (1000 cases,
# 8 four-category items in simple structure, the slopes off the structure
# fixed at 0 by CONSTRAINTS). Without VARIANCES the factors stay
# uncorrelated; with their correlation free it is estimated and listed near
# the ML value. Either way -2 log L lies within 0.2 % above MML's.
cp "$CASE_DIR/../../data/MCEM/twofactor.dat" items.dat
m2ll() { awk '/-2 LOG LIKELIHOOD FUNCTION/ { print $5 }' "$1"; }
for model in fixed free; do
  run_pellam IN=${model}_mml.txt LEN=4000000
  expect_status 0
  run_pellam IN=$model.txt LEN=4000000
  expect_status 0
  expect_file_line $model.out " default numbers num_dra= 100"
  expect_file_line $model.out " default numbers indra  =  10"
  expect_file_line $model.out "                 max_dra=1000"
  expect_complete_listing $model.out
  [[ $(grep -c '^kappa' $model.out) -eq 8 ]] || fail "$model: not 8 kappa lines"
  awk -v a="$(m2ll $model.out)" -v b="$(m2ll ${model}_mml.out)" \
    'BEGIN { exit !(a >= b - 0.01 && a <= b * 1.002) }' ||
    fail "$model: -2 log L $(m2ll $model.out) against MML $(m2ll ${model}_mml.out)"
done
expect_file_line fixed.out " r_est=     1.000     0.000"
grep -A3 'FACTOR VARIANCE/COVARIANCE' fixed.out | grep -qE '^ +F2 +- +1$' ||
  fail "the fixed correlation was changed"
expect_file_line free.out " r_est=     1.000     0.500"
r=$(grep -A3 'FACTOR VARIANCE/COVARIANCE' free.out | awk '$1 == "F2" { print $2; exit }')
awk -v r="$r" 'BEGIN { exit !(r > 0.381 && r < 0.481) }' ||  # ML fit 0.431
  fail "factor correlation '$r'"
