# Starts of CONSTRAINTS statements far out: a slope of 1E3 to 1E38 makes
# the item a step on the grid, where the likelihood no longer changes with
# its slope, and the start was reported as the estimate (CONVERGED 879 of
# -2 log L above the maximum, the slope printed -1.00E+38); an intercept
# of 1E3 gives one answer a probability of 0 at every node, and the run
# was refused as if the data had no likelihood. Such starts move into the
# range from which the estimators move (slopes within +-10, intercepts
# within +-30), noted once: from every start of the table each estimator
# reaches the maximum of the default start within 0.01 of -2 log L and
# says CONVERGED.
cp "$CASE_DIR/../../../examples/example.dat" . || fail "no example data"
# model NAME TECHNICAL STATEMENT: the 2PL of example.dat with STATEMENT as
# its CONSTRAINTS section (the starts taken).
model() {
  printf '%s\n' "/TITLE" "2PL: $1" "/SPECIFICATION" \
    "DATA='example.dat'; VARIABLES=15; CASES=1000; FORMAT='(15F1.0)';" "USE=ITEM1-ITEM15;" \
    "/MODEL" "ESTIMATE=MML; PARAMETER=2PL; BI=ITEM1-ITEM15;" "/TECHNICAL" "ITER=500; $2" \
    "/STATISTICS" "/CONSTRAINTS" "$3" "/END" >"$1.txt"
}
fit() { awk '/-2 LOG LIKELIHOOD FUNCTION/ { v = $NF } END { print v }' "$1"; }
near() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a - b <= 0.01 && b - a <= 0.01) }'; }
maximum=15257.634
for opt in "OPT=1;" "OPT=2;" "OPT=3;" "OPT=7;"; do
  for kind in A B; do
    for start in 1E3 1E10 1E38 -1E38; do
      name="${kind}${start}_${opt//[=;]/}"
      model "$name" "$opt" "\$1${kind}1=$start*;"
      run_pellam IN="$name.txt" LEN=4000000
      expect_status 0
      grep -q '^  ESTIMATION CONVERGED AT' "$name.out" ||
        fail "$name: $(grep -h -E 'ESTIMATION|SOLVER STOPPED' "$name.out")"
      got=$(fit "$name.out")
      near "$got" "$maximum" || fail "$name: -2 log L $got against $maximum"
      # Noted once on the listing and the window, with the value written
      # and where it starts.
      limit=$([[ $kind == A ]] && echo 10.000 || echo 30.000)
      [[ $start == -* ]] && limit="-$limit"
      line=" *** NOTE *** THE START OF \$1${kind}1 ($(printf %G "$start")) IS MOVED TO $limit:"
      [[ $(grep -cxF -- "$line" "$name.out") == 1 ]] || fail "$name: the listing lacks '$line' once"
      [[ $(grep -cxF -- "$line" "$SCRATCH/.stdout") == 1 ]] ||
        fail "$name: the window lacks '$line' once"
    done
  done
done
# A start within the range stays, and is not noted.
model within "" "\$1A1=9.5*; \$1B1=-29*;"
run_pellam IN=within.txt LEN=4000000
expect_status 0
! grep -q "IS MOVED TO" within.out || fail "a start within the range is noted as moved"
near "$(fit within.out)" "$maximum" || fail "within: -2 log L $(fit within.out)"
