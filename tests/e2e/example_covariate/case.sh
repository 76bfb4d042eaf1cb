# The item-covariate example (examples/covariate.txt: the 0/1 covariate x
# adds beta_j to item j's logit) recovers its generating values: at least
# 90 % of the intercepts B_j, slopes a and covariate effects beta_j within
# two standard errors of them.
# shellcheck source=../examples.sh
source "$CASE_DIR/../examples.sh"
run_example covariate covariate.txt covariate.dat
expect_converged covariate.out
grep -qE '^    ITEM  NAMES     TYPE +B_1 +a_1 +f_1 +ITEM9$' covariate.out || fail "no covariate column"
# columns: 1 B, 2 a, 3 loading, 4 the effect of ITEM9 (x)
item_rows covariate.out | awk '$2 != 3 { j = $1; t = $2 == 1 ? 0.5 - 0.2 * (j - 1) : $2 == 2 ? 1.2 : (j <= 4 ? 0.6 : 0)
                                         print "item" j "_" $2, $3, $4, t }' >recovered.txt
[[ $(wc -l <recovered.txt) -eq 24 ]] || fail "not 8 items of three values"
expect_recovered "intercepts, slopes and covariate effects" recovered.txt
