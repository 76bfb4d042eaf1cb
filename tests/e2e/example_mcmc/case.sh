# The MCMC example (examples/mcmc.txt: normal-ogive items
# P(x = 1) = Phi(a_j (theta - b_j))) recovers its generating values: the
# listing gives the posterior means in the logistic metric (intercept
# B = -1.7 a b, slope 1.7 a) with the posterior SDs (SE=YES) as their
# standard errors, and at least 90 % of them lie within two SDs of the
# generating values. The sample file holds the 500 kept draws of the 20
# parameters.
# shellcheck source=../examples.sh
source "$CASE_DIR/../examples.sh"
run_example mcmc mcmc.txt mcmc.dat
expect_file_line mcmc.out "  MCMC ESTIMATION PERFORMS  1000 RUNS WITH  500 BURN-INS"
item_rows mcmc.out | awk '$2 <= 2 { j = $1; a = 0.6 + 0.1 * (j - 1); b = -1.2 + 0.25 * (j - 1)
                                    print "item" j "_" $2, $3, $4, ($2 == 2 ? 1.7 * a : -1.7 * a * b) }' >recovered.txt
[[ $(wc -l <recovered.txt) -eq 20 ]] || fail "not 10 items of two values"
expect_recovered "posterior means" recovered.txt
expect_file mcmc.par
[[ $(wc -l <mcmc.par) -eq 501 ]] || fail "mcmc.par does not hold a header and 500 draws"
awk -F'\t' 'NR > 1 && NF != 21 { exit 1 }' mcmc.par || fail "a draw without 20 values"
