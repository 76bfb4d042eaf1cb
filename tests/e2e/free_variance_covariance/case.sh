# Two dimensions, the variance of F2 and the covariance of F1 and F2 free
# (item 9's slope on F2 fixed at 1): the covariance is bounded by the
# variances, |cov| < sqrt(V1 V2), not by 1. The fit converges with a
# covariance beyond 1, and reaches the maximum of the same model written
# with unit variances and a free correlation (every slope free) within 0.01
# of -2 log L: on the default grid of 15 points on +-4 (a trait of SD 1.6
# is read at its SD times the nodes, as the other form reads it through its
# steeper slopes) by L-BFGS-B and by the unconstrained minimiser, and on a
# grid of 81 points on +-7.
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
# fit LISTING: the -2 log L of the end point.
fit() { awk '/-2 LOG LIKELIHOOD FUNCTION/ { v = $NF } END { print v }' "$1"; }
# covariance LISTING: the F1,F2 entry of the factor variance/covariance table.
covariance() {
  awk '/FACTOR VARIANCE\/COVARIANCE/ { f = 1 } f && $1 == "F2" { print $2; exit }' "$1"
}

# same_maximum TECHNICAL: both forms on the grid of TECHNICAL, both
# CONVERGED, -2 log L within 0.01, the covariance the correlation times the
# SD of F2 (item 9's slope on F2 in the other form, about 1.54 here).
same_maximum() {
  local technical=$1
  model correlation "$technical" "/VARIANCES" "F1,F2=0.3*;"
  run_pellam IN=correlation.txt LEN=80000000
  expect_status 0
  grep -q '^  ESTIMATION CONVERGED AT' correlation.out || fail "$technical: unit variances did not converge"
  local ref got cov
  ref=$(fit correlation.out)
  model covariance "$technical" "/VARIANCES" "F2=*;" "F1,F2=0.3*;" "/CONSTRAINTS" "\$9A2=1.0;"
  run_pellam IN=covariance.txt LEN=80000000
  expect_status 0
  grep -q '^  ESTIMATION CONVERGED AT' covariance.out || fail "$technical: the fit did not converge"
  got=$(fit covariance.out)
  awk -v a="$got" -v b="$ref" 'BEGIN { d = a - b; exit !(d <= 0.01 && d >= -0.01) }' ||
    fail "$technical: -2 log L $got with free variance and covariance, $ref with unit variances"
  cov=$(covariance covariance.out)
  awk -v c="$cov" 'BEGIN { exit !(c > 1.45 && c < 1.65) }' || fail "$technical: covariance '$cov'"
}

same_maximum "ITER=500; SE=YES;"
# The EAP scores of the two forms on the default grid: the same trait, F2
# in its own units, sqrt(V2) times the other form's.
for name in correlation covariance; do
  sed 's/^ESTIMATE=MML; PARAMETER=2PL;$/ESTIMATE=MML; PARAMETER=2PL; TRAIT=EAP;/' $name.txt >${name}_eap.txt
  run_pellam IN=${name}_eap.txt LEN=80000000
  expect_status 0
  [[ -s ${name}_eap_theta.dat ]] || fail "$name: no scores"
done
V2=$(awk '/FACTOR VARIANCE\/COVARIANCE/ { f = 1 } f && $1 == "F2" { print $3; exit }' covariance_eap.out)
awk -v s="$(awk -v v="$V2" 'BEGIN { print sqrt(v) }')" '
  NR == FNR { if (FNR > 1) { t1[FNR] = $3; t2[FNR] = $5 } next }
  FNR > 1 { n++; if (($3 - t1[FNR])^2 > 1e-6 || ($5 - s * t2[FNR])^2 > 1e-4) { print FNR, $3, $5; exit 1 } }
  END { exit n != 1000 }' correlation_eap_theta.dat covariance_eap_theta.dat ||
  fail "EAP scores of the two forms apart (V2 $V2)"
same_maximum "ITER=500; OPT=3;"
same_maximum "ITER=500; Q=(7,81)"
