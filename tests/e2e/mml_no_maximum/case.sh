# Data whose likelihood has no maximum in the interior of the admissible
# range, by L-BFGS-B, EM, the unconstrained minimiser and sequential
# quadratic programming:
#   onecat  a 2PL whose item 4 every case answers 1: the likelihood rises
#           without end along that item's parameters: never CONVERGED, the
#           not-converged line names the item;
#   guess   a 3PL of items simulated without guessing: five lower
#           asymptotes run to 0, the bound of their range [0, 0.99], with
#           the likelihood still rising across it, so the maximum lies on
#           the bound (the Karush-Kuhn-Tucker conditions hold there); every
#           estimator reaches it: CONVERGED within 0.01 of it.
# Every run ends normally with a finite listing. -2 log L reaches the
# supremum that an independent maximisation found (tests/gen/mml_newton_ref.R):
# that of the five other items for onecat, the maximum over the range for
# guess, which is also mirt's (tests/gen/mml_3pl_mirt.R), all within 0.01.
refs="$CASE_DIR/../../data/estimation/mml_ref.txt"
mirts="$CASE_DIR/../../data/estimation/mml_3pl_mirt.txt"
for d in onecat guess; do
  key=mml_onecat_sup
  [[ $d == guess ]] && key=mml_guess_max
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
    else
      grep -q "^  ESTIMATION CONVERGED AT" $f || fail "$f: $(grep -A1 'ESTIMATION MAY NOT' $f)"
      mirt=$(awk '$1 == "guess" && $2 == "m2ll" { print $3 }' "$mirts")
      awk -v a="$got" -v b="$mirt" 'BEGIN { d = a - b; exit !(d <= 0.01 && d >= -0.01) }' ||
        fail "$f: -2 log L '$got', mirt $mirt"
    fi
    awk -v a="$got" -v b="$want" 'BEGIN { d = a - b; exit !(d <= 0.01 && d >= -0.01) }' ||
      fail "$f: -2 log L '$got', supremum $want"
  done
done
