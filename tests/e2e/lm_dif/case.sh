# A DIF section without TEST: the model is fitted with every item parameter
# equal across groups, then the LM test releases the slopes one by one. The
# cumulative chi-square is the running sum of the univariate increments,
# D.F. counts the steps, and both probabilities are the chi-square tails.
run_pellam IN=model.txt LEN=4000000
expect_status 0
expect_line " End of Estimation using General Optimizer"
expect_file_line model.out "   THE DIF ANCHOR ITEMS ARE:"
expect_file_line model.out "   LMTEST TEST FOR DIF (TO RELEASE EQUALITY CONSTRAINTS)"
! grep -qE "MAY BE SINGULAR|MAY NOT BE POSITIVE" model.out || fail "the Hessian did not invert"
rows=$(grep -E '^ +[0-9]+  G[0-9*]_' model.out)
[[ -n $rows ]] || fail "no stepping rows"
echo "$rows" | awk '
  { step = $1; chi = $4; df = $5; p = $6; u = $7; up = $8
    sum += u
    if (step != NR || df != NR) { print "step/df", $0; exit 1 }
    if ((chi - sum)^2 > (0.002 * NR)^2) { print "cumulative", chi, sum; exit 1 }
    if ($2 !~ /_A1$/) { print "not a slope", $2; exit 1 }
    print chi, df, p; print u, 1, up > "/dev/stderr" }' > chi_df_p.txt 2> uni.txt || fail "rows: $rows"
[[ $(echo "$rows" | wc -l) -eq 6 ]] || fail "$(echo "$rows" | wc -l) rows, expected 6"
if command -v Rscript > /dev/null; then
  # The chi-squares are printed to three decimals: each probability lies
  # between the tails at the two ends of its chi-square's rounding interval
  # (near 0 the tail of one degree of freedom changes fast).
  Rscript -e 'for (f in c("chi_df_p.txt", "uni.txt")) { d <- read.table(f); lo <- pchisq(d[, 1] + 5e-4, d[, 2], lower.tail = FALSE); hi <- pchisq(pmax(d[, 1] - 5e-4, 0), d[, 2], lower.tail = FALSE); if (any(d[, 3] < lo - 0.0011 | d[, 3] > hi + 0.0011)) stop(f) }' ||
    fail "probabilities differ from pchisq"
fi
