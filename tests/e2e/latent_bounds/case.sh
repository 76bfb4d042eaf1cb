# Latent parameters whose maximum lies on a bound of their range. Two
# traits that the data hold as one (r1.dat, drawn with a correlation of
# 1): the likelihood rises towards a correlation of 1, and L-BFGS-B, the
# unconstrained minimiser and SQP said CONVERGED at a local maximum at
# 0.988 while EM crept on towards 1 and said MAY NOT, repeating "MATRIX
# CORRM MAY NOT BE POSITIVE DEFINITE". A Rasch model of free variance on
# data of trait SD 0.05 (sd005.dat): the variance held at its floor 0.01
# while the likelihood rises below it, which said MAY NOT naming the
# gradient entry. Now every estimator ends CONVERGED at the bounded
# maximum (within 0.01 of an independent maximisation in R with the
# parameter held at the bound, tests/gen/latent_bounds_ref.R, whose
# profile lies higher inside the range and lower beyond it), with a line
# naming the parameter held at its bound.
REF=$CASE_DIR/../../data/estimation/latent_bounds_ref.txt
ref() { awk -v k="$1" -v v="$2" '$1 == k && $2 == v { print $3 }' "$REF"; }
fit() { awk '/-2 LOG LIKELIHOOD FUNCTION/ { v = $NF } END { print v }' "$1"; }
near() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a - b <= 0.01 && b - a <= 0.01) }'; }
# The R profiles: higher inside the range, lower beyond the bound.
awk -v a="$(ref corr 0.988)" -v b="$(ref corr 0.999)" 'BEGIN { exit !(a > b + 0.03) }' ||
  fail "the reference profile of the correlation does not fall towards the bound"
awk -v a="$(ref rasch 0.0025)" -v b="$(ref rasch 0.0100)" 'BEGIN { exit !(a < b - 0.5) }' ||
  fail "the reference profile of the variance does not fall beyond the bound"

for opt in "OPT=1;" "OPT=2;" "OPT=3;" "OPT=7;"; do
  name="r1_${opt//[=;]/}"
  printf '%s\n' "/TITLE" "two traits that are one" "/SPECIFICATION" \
    "DATA='r1.dat'; VARIABLES=20; CASES=5000; FORMAT='(20F1.0)';" "USE=ITEM1-ITEM20;" \
    "/MODEL" "ESTIMATE=MML; BI=ITEM1-ITEM20;" "ITEM1-ITEM10 ON F1; ITEM11-ITEM20 ON F2;" \
    "/TECHNICAL" "ITER=500; $opt" "/VARIANCES" "F1,F2=*;" "/END" >"$name.txt"
  run_pellam IN="$name.txt" LEN=8000000
  expect_status 0
  grep -q '^  ESTIMATION CONVERGED AT' "$name.out" ||
    fail "$name: $(grep -h -E 'ESTIMATION|SOLVER STOPPED' "$name.out")"
  got=$(fit "$name.out")
  near "$got" "$(ref corr 0.999)" || fail "$name: -2 log L $got against $(ref corr 0.999)"
  grep -q "^  NOTE: PARAMETER 41, A LATENT CORRELATION, IS HELD AT THE UPPER END OF ITS RANGE (0.999)" \
    "$name.out" || fail "$name: no line names the correlation held at its bound"
  r=$(grep -A3 "VARIANCE/COV" "$name.out" | sed -n 4p | awk '{ print $2 }')
  [[ $r == 0.999 ]] || fail "$name: the correlation is $r"
  [[ $(grep -c "CORRM" "$name.out") -le 1 ]] || fail "$name: the matrix's line is repeated"
done

for opt in "OPT=1;" "OPT=3;"; do
  name="rasch_${opt//[=;]/}"
  printf '%s\n' "/TITLE" "Rasch, free variance, trait SD 0.05" "/SPECIFICATION" \
    "DATA='sd005.dat'; VARIABLES=10; CASES=2000; FORMAT='(10F1.0)';" "USE=ITEM1-ITEM10;" \
    "/MODEL" "ESTIMATE=MML; PARAMETER=RASCH; BI=ITEM1-ITEM10;" "/TECHNICAL" "ITER=500; $opt" \
    "/VARIANCES" "F1=*;" "/END" >"$name.txt"
  run_pellam IN="$name.txt" LEN=4000000
  expect_status 0
  grep -q '^  ESTIMATION CONVERGED AT' "$name.out" ||
    fail "$name: $(grep -h -E 'ESTIMATION|SOLVER STOPPED' "$name.out")"
  got=$(fit "$name.out")
  near "$got" "$(ref rasch 0.0100)" || fail "$name: -2 log L $got against $(ref rasch 0.0100)"
  grep -q "^  NOTE: PARAMETER 11, A LATENT VARIANCE, IS HELD AT THE LOWER END OF ITS RANGE (0.01)" \
    "$name.out" || fail "$name: no line names the variance held at its bound"
done
