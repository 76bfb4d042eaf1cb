# Direct MML with TECHNICAL SE=YES: the estimate table carries a standard
# error line under every item, from the inverse numerical Hessian at the
# maximum (positive, and small for 1000 cases).
run_pellam IN=model.txt LEN=4000000
expect_status 0
expect_line " End of Estimation using General Optimizer"
n=$(grep -cE '^                    s\.e\. +0\.[0-9]{3} +0\.[0-9]{3}$' model.out)
[[ $n -eq 10 ]] || fail "$n standard-error lines, expected 10"
awk '$1 == "s.e." && ($2 <= 0 || $2 > 0.5 || $3 <= 0 || $3 > 0.5) { bad = 1 } END { exit bad }' \
  model.out || fail "a standard error outside (0, 0.5]"
! grep -q "HESSIAN COULD NOT BE INVERTED" model.out || fail "the Hessian was not inverted"
