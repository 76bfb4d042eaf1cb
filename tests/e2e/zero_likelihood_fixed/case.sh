# A fixed value at which the data have no likelihood: item 1's intercept
# fixed at -1E30 gives its right answer (761 of the 1000 cases) a
# probability of 0 at every point of the grid. The probability guard kept
# -2 log L finite (1092398.612) and the run said CONVERGED; now every
# estimator's end point is refused naming the item, with no estimates
# listed (status 2). A slope fixed at 3.4E38 makes item 1 a step at a grid
# point, where every answer keeps a likelihood: that fit stands.
cp "$CASE_DIR/../free_variance_covariance/files/example.dat" . || fail "the example's data"
model() {
  printf '%s\n' "/TITLE" "item 1's $2 fixed" "/SPECIFICATION" \
    "DATA='example.dat'; VARIABLES=15; CASES=1000; FORMAT='(15F1.0)';" "/MODEL" \
    "ESTIMATE=MML; PARAMETER=2PL; BI=ITEM1-ITEM15;" "/TECHNICAL" "ITER=500; $3" \
    "/CONSTRAINTS" "$2" "/END" >"$1.txt"
}
line=" The data have no likelihood at the estimates: item 1 gives its answer 1 (761 cases) a probability of 0 at every point of the grid!"
for opt in "" "OPT=2;" "OPT=3;" "OPT=7;"; do
  name="fix${opt//[=;]/}"
  model "$name" "\$1B1=-1E30;" "$opt"
  run_pellam IN="$name.txt" LEN=8000000
  expect_status 2
  expect_line "$line"
  expect_file_line "$name.out" "$line"
  ! grep -q "PARAMETER ESTIMATES\|-2 LOG LIKELIHOOD FUNCTION" "$name.out" ||
    fail "$name: estimates listed after the refusal"
done
model step "\$1A1=3.4E38;" ""
run_pellam IN=step.txt LEN=8000000
expect_status 0
grep -q '^  ESTIMATION CONVERGED AT' step.out || fail "the step item's fit: $(grep -h ESTIMATION step.out)"
