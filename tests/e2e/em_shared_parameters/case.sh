# EM fits each item's parameters on their own, so it refuses a model whose
# parameters several items share: a rating scale model (the shared
# thresholds), PARAMETER=1PL (the common slope) and CONSTRAINTS that make
# the items' lower asymptotes one parameter. Its line says what it does not
# take and what does, on the window and the listing, no estimate is listed
# and the run ends with status 2. The methods the line names (OPT=1, 3 and
# 7) each reach mirt's maximum of the same model on the same grid
# (tests/gen/em_shared_parameters_mirt.R): -2 log L within 0.01, CONVERGED.
# The common asymptote's maximum lies at 0, where the model is the 2PL.
cp "$CASE_DIR/../../../examples/example.dat" . || fail "no examples/example.dat"
ref=$CASE_DIR/../../data/estimation/em_shared_parameters_mirt.txt
line=" EM ESTIMATES NO PARAMETERS SHARED BY ITEMS (1PL, RATING SCALE, EQUAL PARAMETERS): USE OPT=1, 3 OR 7"
while read -r model key; do
  run_pellam IN=$model.txt LEN=8000000
  expect_status 2
  expect_line "$line"
  expect_line " General EM Method Check Failed! Exit!"
  expect_file_line $model.out "$line"
  ! grep -q "PARAMETER ESTIMATES\|Iteration:" $model.out || fail "$model: estimates listed after the refusal"
  want=$(awk -v k="$key" '$1 == "m2ll" && $2 == k { print $3 }' "$ref")
  for opt in 1 3 7; do
    sed "s/^OPT=2;$/OPT=$opt;/" $model.txt >${model}_$opt.txt
    run_pellam IN=${model}_$opt.txt LEN=8000000
    expect_status 0
    grep -q "ESTIMATION CONVERGED AT" ${model}_$opt.out || fail "$model by OPT=$opt: not converged"
    got=$(awk '/-2 LOG LIKELIHOOD FUNCTION/ { print $NF; exit }' ${model}_$opt.out)
    awk -v a="$got" -v b="$want" 'BEGIN { d = a - b; exit !(d <= 0.01 && d >= -0.01) }' ||
      fail "$model by OPT=$opt: -2 log L $got, mirt's maximum $want"
  done
done <<'CASES'
rating rating
onepl 1pl
common 2pl
CASES
