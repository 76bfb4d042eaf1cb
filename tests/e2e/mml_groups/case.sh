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
# The estimate report of the two-group run: one set of fit lines with the
# last iteration's -2 log L, then each group's tables after its GROUP line.
[[ $(grep -c -- '-2 LOG LIKELIHOOD FUNCTION' groups.out) -eq 1 ]] || fail "fit lines not once"
d=$(awk '/-2 LOG LIKELIHOOD FUNCTION/ { print $5 }' groups.out)
awk -v a="$both" -v d="$d" 'BEGIN { exit !((a - d)^2 < 1e-6) }' || fail "-2 log L $d, run $both"
expect_file_line groups.out "   GROUP  1: N=     500"
expect_file_line groups.out "   GROUP  2: N=     500"
[[ $(grep -c '^   MEAN  ' groups.out) -eq 2 ]] || fail "mean lines not per group"
grep -qE '^       1  ITEM1      2PL +-?[0-9]+\.[0-9]{3} +[0-9]+\.[0-9]{3} +0\.[0-9]{3}$' groups.out ||
  fail "no 2PL row of ITEM1"
