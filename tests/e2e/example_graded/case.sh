# The graded example (examples/graded.txt) recovers the generating values of
# its TITLE: at least 90 % of the intercepts B_k = -a b_k and slopes a lie
# within two standard errors of them.
# shellcheck source=../examples.sh
source "$CASE_DIR/../examples.sh"
run_example graded graded.txt graded.dat
expect_converged graded.out
item_rows graded.out | awk '
  $2 <= 4 {
    j = $1; a = 1 + 0.2 * (j - 1); b = 0.1 * (j - 4.5) + 1.5 * ($2 - 2)
    print "item" j "_" $2, $3, $4, ($2 == 4 ? a : -a * b)
  }' >recovered.txt
[[ $(wc -l <recovered.txt) -eq 32 ]] || fail "not 8 items of four values"
expect_recovered "graded intercepts and slopes" recovered.txt
