# Six 2PL items held equal in two groups (CONSTRAINTS), group 2's latent
# mean and SD free, TECHNICAL SE=YES: the Hessian of the mean and SD rows is
# taken by central differences of the likelihood, so it inverts and every
# item of both groups lists its standard errors.
run_pellam IN=model.txt LEN=4000000
expect_status 0
expect_line " End of Estimation using General Optimizer"
! grep -q "MAY NOT BE POSITIVE DEFINITE" model.out || fail "the Hessian was not positive definite"
! grep -q "HESSIAN COULD NOT BE INVERTED" model.out || fail "the Hessian was not inverted"
n=$(grep -cE '^                    s\.e\. +0\.[0-9]{3} +0\.[0-9]{3}$' model.out)
[[ $n -eq 12 ]] || fail "$n standard-error lines, expected 12"
# Equal items: the two groups list the same standard errors.
[[ $(grep 's\.e\.' model.out | sort -u | wc -l) -eq 6 ]] || fail "groups list different errors"
awk '$1 == "s.e." && ($2 <= 0 || $2 > 0.5 || $3 <= 0 || $3 > 0.5) { bad = 1 } END { exit bad }' \
  model.out || fail "a standard error outside (0, 0.5]"
