# Two dimensions, the variance of F2 and the covariance of F1 and F2 free
# (item 9's slope on F2 fixed at 1): the covariance is bounded by the
# variances, |cov| < sqrt(V1 V2), not by 1. The fit converges with a
# covariance beyond 1, and reaches the maximum of the same model written
# with unit variances and a free correlation (every slope free) within 0.01
# of -2 log L, on a grid fine and wide enough for a trait of SD 1.6 (on the
# default grid of 15 points on +-4 the two forms integrate differently).
# model NAME TECHNICAL LINES...: the two-dimensional 2PL with LINES after
# its MODEL section and the TECHNICAL line given.
model() {
  local name=$1 technical=$2
  shift 2
  printf '%s\n' "/TITLE" "two dimensions: $name" "/SPECIFICATION" \
    "DATA='example.dat'; VARIABLES=15; CASES=1000; FORMAT='(15F1.0)';" "/MODEL" \
    "ESTIMATE=MML; PARAMETER=2PL;" "BI=ITEM1-ITEM15;" "ITEM1-ITEM8 ON F1;" \
    "ITEM9-ITEM15 ON F2;" "$@" "/TECHNICAL" "$technical" "/END" >"$name.txt"
}
fit() { grep '^Iteration:' .stdout | tail -n 1 | sed 's/.*Loglikelihood://'; }
# covariance LISTING: the F1,F2 entry of the factor variance/covariance table.
covariance() {
  awk '/FACTOR VARIANCE\/COVARIANCE/ { f = 1 } f && $1 == "F2" { print $2; exit }' "$1"
}

model covariance "ITER=500; SE=YES;" "/VARIANCES" "F2=*;" "F1,F2=0.3*;" "/CONSTRAINTS" "\$9A2=1.0;"
run_pellam IN=covariance.txt LEN=20000000
expect_status 0
grep -q '^  ESTIMATION CONVERGED AT' covariance.out || fail "the fit did not converge"
COV=$(covariance covariance.out)
awk -v c="$COV" 'BEGIN { exit !(c > 1.2) }' || fail "covariance '$COV', not beyond 1"

grid="ITER=500; Q=(7,81)"
model correlation_fine "$grid" "/VARIANCES" "F1,F2=0.3*;"
run_pellam IN=correlation_fine.txt LEN=80000000
expect_status 0
REF=$(fit)
model covariance_fine "$grid" "/VARIANCES" "F2=*;" "F1,F2=0.3*;" "/CONSTRAINTS" "\$9A2=1.0;"
run_pellam IN=covariance_fine.txt LEN=80000000
expect_status 0
grep -q '^  ESTIMATION CONVERGED AT' covariance_fine.out || fail "the fine-grid fit did not converge"
GOT=$(fit)
awk -v a="$GOT" -v b="$REF" 'BEGIN { d = a - b; exit !(d <= 0.01 && d >= -0.01) }' ||
  fail "-2 log L $GOT with free variance and covariance, $REF with unit variances"
# The same model: the covariance is the correlation times the SD of F2, item
# 9's slope on F2 in the other form (about 1.54 here).
COV=$(covariance covariance_fine.out)
awk -v c="$COV" 'BEGIN { exit !(c > 1.45 && c < 1.65) }' || fail "covariance '$COV'"
