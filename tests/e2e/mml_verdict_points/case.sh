# Verdicts where the end point is no maximum, or is one that a crude test
# misjudges:
#   runoff  a 2PL on LSAT7 cases 101-1000 (no case has items 1 and 2 both
#           wrong), on the default grid and on 61 nodes over -6..6: item
#           2's slope runs off (the likelihood keeps rising towards its
#           supremum as the item grows steeper, by ever less): MAY NOT with
#           that reason, by every estimator;
#   saddle  150 cases 11110000 and 150 cases 00001111: every slope 0 is a
#           stationary point by symmetry (-2 log L 2400 ln 4), a saddle;
#           the supremum is the saturated 415.89, approached as the slopes
#           run off: no estimator says CONVERGED;
#   hess    a clean 2PL (1000 cases, 15 items): the unconstrained minimiser
#           reaches the lowest -2 log L of the four estimators, where its
#           Hessian of function values is not positive definite but the
#           Hessian from gradient differences is: CONVERGED, with standard
#           errors.
model() {  # NAME DATA ITEMS CASES OPT EXTRA
  cat >"$1_$5.txt" <<END
/TITLE
$1 by OPT=$5
/SPECIFICATION
DATA='$2'; VARIABLES=$3; CASES=$4; FORMAT='($3F1.0)';
/MODEL
ESTIMATE=MML; PARAMETER=2PL; BI=ALL;
/TECHNICAL
ITER=2000; SE=YES; OPT=$5; ${6:-}
/END
END
}
verdict() { grep -A1 "^  ESTIMATION \(CONVERGED\|MAY NOT CONVERG\) AT" "$1" | tr -s ' ' | tr '\n' ' '; }
m2ll() { awk '/-2 LOG LIKELIHOOD FUNCTION/ { print $5; exit }' "$1"; }
awk 'BEGIN { for (i = 0; i < 150; i++) print "11110000"; for (i = 0; i < 150; i++) print "00001111" }' >saddle.dat
for o in 1 2 3 7; do
  model runoff lsat7_101.dat 5 900 $o
  model runoff61 lsat7_101.dat 5 900 $o "Q=(6,61);"
  model saddle saddle.dat 8 300 $o
  model hess items15.dat 15 1000 $o
  for name in runoff runoff61 saddle hess; do
    run_pellam IN="${name}_$o.txt" LEN=20000000
    expect_status 0
  done
  for name in runoff runoff61; do
    f=${name}_$o.out
    grep -qE "^  SOLVER STOPPED: THE SLOPE OF ITEM 2 RUNS OFF: " $f || fail "$f: $(verdict $f)"
  done
  ! grep -q "^  ESTIMATION CONVERGED AT" saddle_$o.out || fail "saddle_$o: $(verdict saddle_$o.out) $(m2ll saddle_$o.out)"
  awk -v a="$(m2ll saddle_$o.out)" 'BEGIN { exit !(a >= 415.89 - 0.01) }' ||
    fail "saddle_$o: -2 log L below the supremum 415.89"
done
lowest=$(for o in 1 2 3 7; do m2ll hess_$o.out; done | sort -g | head -n 1)
grep -q "^  ESTIMATION CONVERGED AT" hess_3.out || fail "hess_3: $(verdict hess_3.out)"
awk -v a="$(m2ll hess_3.out)" -v b="$lowest" 'BEGIN { exit !(a <= b + 0.01) }' ||
  fail "hess_3: -2 log L $(m2ll hess_3.out), $lowest reached"
! grep -q "THE HESSIAN IS NOT POSITIVE DEFINITE" hess_3.out || fail "hess_3: no standard errors"
