# The multilevel example (examples/multilevel.txt: theta = G00 + G01 w + A u
# + e with G00 = 0.3, G01 = 0.5, A = 0.7, w a cluster covariate, item 1
# fixed at a = 1, B = 0) recovers its generating values: at least 90 % of
# the free intercepts and slopes lie within two standard errors of them, and
# G00, G01 and the scale A of U0, which the listing gives without standard
# errors, each lie within two sampling SDs of the design
# (tests/gen/examples_spread.sh) of theirs.
# shellcheck source=../examples.sh
source "$CASE_DIR/../examples.sh"
run_example multilevel multilevel.txt multilevel.dat
expect_converged multilevel.out
item_rows multilevel.out >rows.txt
grep -qx '1 1 0.000 -' rows.txt && grep -qx '1 2 1.000 -' rows.txt || fail "item 1 not fixed at B = 0, a = 1"
awk 'BEGIN { split("1 1.3 0.9 1.5 1.1 1.4", a, " "); split("0 0.5 -0.4 0.2 -0.8 0.9", B, " ") }
     $1 > 1 && $2 <= 2 { print "item" $1 "_" $2, $3, $4, ($2 == 1 ? B[$1] : a[$1]) }' rows.txt >recovered.txt
[[ $(wc -l <recovered.txt) -eq 10 ]] || fail "not 5 free items of two values"
expect_recovered "intercepts and slopes" recovered.txt
awk -v example=multilevel -f "$CASE_DIR/../example_estimates.awk" multilevel.out >level2.txt
[[ $(wc -l <level2.txt) -eq 3 ]] || fail "no level-2 estimates"
while read -r name value; do
  awk -v v="$value" -v t="$(case $name in G00) echo 0.3 ;; G01) echo 0.5 ;; U0) echo 0.7 ;; esac)" \
    -v s="$(spread multilevel "$name")" 'BEGIN { exit (v - t)^2 > 4 * s^2 }' ||
    fail "$name $value away from its generating value"
done <level2.txt
