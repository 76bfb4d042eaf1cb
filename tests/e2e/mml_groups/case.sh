# Two groups with their own item parameters and the standard latent scale:
# the multi-group likelihood over the probability tables reaches, within
# 0.01, the sum of the -2 log L of the two groups fitted alone.
last_m2ll() { grep '^Iteration:' .stdout | tail -n 1 | sed 's/.*Loglikelihood://'; }
run_pellam IN=groups.txt LEN=4000000
expect_status 0
expect_line " End of Estimation using General Optimizer"
both=$(last_m2ll)
run_pellam IN=group1.txt LEN=4000000
expect_status 0
one=$(last_m2ll)
run_pellam IN=group2.txt LEN=4000000
expect_status 0
two=$(last_m2ll)
[[ -n $both && -n $one && -n $two ]] || fail "no -2 log L"
awk -v a="$both" -v b="$one" -v c="$two" 'BEGIN { d = a - b - c; exit !(d <= 0.01 && d >= -0.01) }' ||
  fail "-2 log L $both, groups alone $one + $two"
