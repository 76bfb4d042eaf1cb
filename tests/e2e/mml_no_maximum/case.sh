# Data whose likelihood has no maximum in the interior of the admissible
# range, by L-BFGS-B, EM, the unconstrained minimiser and sequential
# quadratic programming:
#   onecat  a 2PL whose item 4 every case answers 1: the likelihood rises
#           without end along that item's parameters: never CONVERGED, the
#           not-converged line names the item;
#   guess   a 3PL of items simulated without guessing: lower asymptotes run
#           to their bound 0.01 with the likelihood still rising across it,
#           so the maximum lies on the bound (the Karush-Kuhn-Tucker
#           conditions hold there). L-BFGS-B ends there: CONVERGED. EM and
#           the minimiser, which approach the bound, and SQP, which keeps the
#           asymptotes in [0.05, 0.95], may say CONVERGED only within 0.01
#           of that maximum, else the not-converged line with its reason.
# Every run ends normally with a finite listing. -2 log L reaches the
# supremum that an independent maximisation found (tests/gen/mml_newton_ref.R):
# that of the five other items for onecat (within 0.01), the maximum with the
# lower asymptotes in [0.01, 0.99] for guess (L-BFGS-B within 0.01; EM and
# the minimiser within 0.2; SQP cannot pass 0.05).
refs="$CASE_DIR/../../data/estimation/mml_ref.txt"
for d in onecat guess; do
  key=mml_onecat_sup
  [[ $d == guess ]] && key=mml_guess_bound
  want=$(awk -v k="$key" '$1 == k { print $2 }' "$refs")
  for o in 1 2 3 7; do
    f=$d$o.out
    run_pellam IN=$d$o.txt LEN=4000000
    expect_status 0
    bad='(^|[^A-Za-z])(nan|inf|infinity)([^A-Za-z]|$)'
    ! grep -qiE "$bad" $f || fail "$f: $(grep -m 2 -iE "$bad" $f)"
    got=$(awk '/-2 LOG LIKELIHOOD FUNCTION/ { print $5 }' $f)
    if [[ $d == onecat ]]; then
      ! grep -q "ESTIMATION CONVERGED" $f || fail "$f: CONVERGED without a maximum"
      grep -q "^  ESTIMATION MAY NOT CONVERG AT" $f || fail "$f: no convergence line"
      grep -qxF "  SOLVER STOPPED: ITEM 4 IS ANSWERED IN ONE CATEGORY ONLY: ITS LIKELIHOOD HAS NO MAXIMUM" $f ||
        fail "$f: $(grep 'SOLVER STOPPED' $f)"
    elif grep -q "^  ESTIMATION CONVERGED AT" $f; then
      awk -v a="$got" -v b="$want" 'BEGIN { d = a - b; exit !(d <= 0.01 && d >= -0.01) }' ||
        fail "$f: CONVERGED at -2 log L '$got', the bounded maximum is $want"
    else
      [[ $o != 1 ]] || fail "$f: L-BFGS-B not converged at the bound"
      grep -q "^  ESTIMATION MAY NOT CONVERG AT" $f || fail "$f: no convergence line"
      grep -q "^  SOLVER STOPPED: " $f || fail "$f: no reason for the stop"
    fi
    lo=-0.01 hi=0.01
    [[ $d == guess && ($o == 2 || $o == 3) ]] && hi=0.2
    [[ $d == guess && $o == 7 ]] && hi=1e9
    awk -v a="$got" -v b="$want" -v lo=$lo -v hi=$hi 'BEGIN { d = a - b; exit !(d <= hi && d >= lo) }' ||
      fail "$f: -2 log L '$got', supremum $want"
  done
done
