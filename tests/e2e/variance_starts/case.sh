# Starts of VARIANCES statements at the edge of their range: a correlation
# near +-1 (the grid's correlated weights all but stop changing with it)
# and a variance far above the trait's scale (every item a step on the
# grid) leave the likelihood all but flat, and an estimator started there
# stayed and said CONVERGED (1.66 and 2214 of -2 log L above the maximum).
# Such starts move off the edge before the estimation: from every start of
# the table each estimator concerned reaches the maximum of the default
# start, within 0.01 of -2 log L, and says CONVERGED.
examples="$CASE_DIR/../free_variance_covariance/files"
cp "$examples/example.dat" . || fail "the example's data"
# model NAME TECHNICAL LINES...: two traits of example.dat (item 8 on both)
# with LINES as its last sections; or one trait (Rasch) where NAME starts
# with r.
model() {
  local name=$1 technical=$2
  shift 2
  if [[ $name == r* ]]; then
    printf '%s\n' "/TITLE" "one trait: $name" "/SPECIFICATION" \
      "DATA='example.dat'; VARIABLES=15; CASES=1000; FORMAT='(15F1.0)';" "/MODEL" \
      "ESTIMATE=MML; PARAMETER=RASCH; BI=ITEM1-ITEM15;" "/TECHNICAL" "ITER=500; $technical" \
      "$@" "/END" >"$name.txt"
  else
    printf '%s\n' "/TITLE" "two traits: $name" "/SPECIFICATION" \
      "DATA='example.dat'; VARIABLES=15; CASES=1000; FORMAT='(15F1.0)';" "/MODEL" \
      "ESTIMATE=MML; PARAMETER=2PL; BI=ITEM1-ITEM15;" "ITEM1-ITEM8 ON F1; ITEM8-ITEM15 ON F2;" \
      "/TECHNICAL" "ITER=500; $technical" "$@" "/END" >"$name.txt"
  fi
}
fit() { awk '/-2 LOG LIKELIHOOD FUNCTION/ { v = $NF } END { print v }' "$1"; }
# converged NAME: runs NAME.txt, which must end CONVERGED; prints its -2 log L.
converged() {
  run_pellam IN="$1.txt" LEN=8000000
  expect_status 0
  grep -q '^  ESTIMATION CONVERGED AT' "$1.out" ||
    fail "$1: $(grep -h -E 'ESTIMATION|SOLVER STOPPED|-2 LOG LIKELIHOOD FUNCTION' "$1.out")"
  fit "$1.out"
}
near() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a - b <= 0.01 && b - a <= 0.01) }'; }
# noted NAME START: the listing and the window of the last run, NAME's, say
# once that the start written moved, and where to (START: "F1,F2 (0.999) IS
# MOVED TO 0.900"); before, only the user's page said so.
noted() {
  local line=" *** NOTE *** THE START OF $2:"
  [[ $(grep -cxF -- "$line" "$1.out") == 1 ]] || fail "$1: the listing lacks '$line' once"
  [[ $(grep -cxF -- "$line" "$SCRATCH/.stdout") == 1 ]] || fail "$1: the window lacks '$line' once"
}

# The covariance of F1 and F2 (unit variances) by L-BFGS-B, EM, the
# unconstrained minimiser and SQP; the default start's maximum 15255.974
# (r 0.960).
ref=$(model cdef "" "/VARIANCES" "F1,F2=*;" && converged cdef)
near "$ref" 15255.974 || fail "default start: -2 log L $ref"
! grep -q "IS MOVED TO" cdef.out || fail "cdef: a start that stays is noted as moved"
for opt in "" "OPT=2;" "OPT=3;" "OPT=7;"; do
  for start in 0.995 0.999 -0.999; do
    name="c${start}_${opt//[=;]/}"
    model "$name" "$opt" "/VARIANCES" "F1,F2=$start*;"
    got=$(converged "$name")
    near "$got" "$ref" || fail "F1,F2=$start*; $opt: -2 log L $got against $ref"
    noted "$name" "F1,F2 ($start) IS MOVED TO ${start%%[0-9]*}0.900"
  done
done
# A variance: F1's, item 1's slope fixed at 1 (maximum 15684.697 at 0.52),
# by L-BFGS-B and the unconstrained minimiser (the estimators of free
# variances); and the Rasch model's one trait (15404.952 at 1.75).
for opt in "" "OPT=3;"; do
  ref=$(model "vdef_${opt//[=;]/}" "$opt" "/CONSTRAINTS" "\$1A1=1.0;" "/VARIANCES" "F1=*;" &&
    converged "vdef_${opt//[=;]/}")
  near "$ref" 15684.697 || fail "F1=*; $opt: -2 log L $ref"
  for start in 1E6 1E30; do
    name="v${start}_${opt//[=;]/}"
    model "$name" "$opt" "/CONSTRAINTS" "\$1A1=1.0;" "/VARIANCES" "F1=$start*;"
    got=$(converged "$name")
    near "$got" "$ref" || fail "F1=$start*; $opt: -2 log L $got against $ref"
    noted "$name" "F1 ($(printf %G "$start")) IS MOVED TO 10.000"
  done
  name="r1E6_${opt//[=;]/}"
  model "$name" "$opt" "/VARIANCES" "F1=1E6*;"
  got=$(converged "$name")
  near "$got" 15404.952 || fail "Rasch F1=1E6*; $opt: -2 log L $got"
  noted "$name" "F1 (1E+06) IS MOVED TO 10.000"
done
