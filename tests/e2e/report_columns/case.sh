# The figures built on the estimates, read by their columns, over cells of
# the model matrix and cells of their own (columns.R states them): item,
# subject and group covariates in the dichotomous, graded, partial credit,
# nominal and rating scale families and in models of several families, one
# and two groups, two and three traits, frequency weights, omitted
# responses and the classical item analysis. Every figure of the listing's
# estimate tables (their s.e. lines, the factor block, the DIF table, the
# classical analysis) ends where a heading of its table ends; covariate
# effects carry TECHNICAL D's decimals; the classical analysis lists the
# items alone; every row of the outcome report's tables has a cell for each
# heading, each figure of its intercept tables the listing's under that
# heading (within the report's rounding); the report gives the subject and
# group covariates' effects, their s.e. and codes as the listing does; and
# the report's expected score of every pattern, and the listing's of every
# case, is the docs' (over the test's items, under the case's own item
# curves) at the estimate shown, computed in base R by the model matrix's
# formulas.
command -v Rscript >/dev/null || skip "Rscript not found: the expected scores are not computed"
M=$CASE_DIR/../likelihood_matrix
cp "$CASE_DIR/../../data/MCEM/twofactor.dat" "$CASE_DIR/../../../examples/multilevel.dat" \
  "$CASE_DIR/../../../examples/lsat6.dat" "$CASE_DIR/../../../examples/abortion.dat" . ||
  fail "the data sets"
Rscript --vanilla "$M/matrix.R" write >write.log 2>&1 || fail "matrix.R write: $(tail -5 write.log)"
Rscript --vanilla "$CASE_DIR/columns.R" write >own.log 2>&1 || fail "columns.R write: $(tail -5 own.log)"
n=0
while read -r run; do
  run_pellam IN="$run.txt" LEN=20000000
  [[ $STATUS -eq 0 ]] || fail "$run: exit status $STATUS"
  n=$((n + 1))
done <runs.tsv
[[ $n -ge 30 ]] || fail "only $n runs"
# shellcheck disable=SC2046
Rscript --vanilla "$CASE_DIR/columns.R" check $(cat runs.tsv) >check.txt 2>check.log ||
  fail "columns.R check: $(tail -5 check.log)"
[[ $(grep -c '^PASS \|^FAIL ' check.txt) -eq $n ]] || fail "$(grep -c . check.txt) lines for $n runs"
if grep -q '^FAIL ' check.txt; then
  grep '^FAIL ' check.txt >&2
  fail "$(grep -c '^FAIL ' check.txt) of $n runs whose figures are off their columns or not the stated model's"
fi
