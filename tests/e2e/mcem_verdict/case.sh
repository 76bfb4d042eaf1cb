# The MCEM convergence line. Where the likelihood has no maximum, because
# every case answers item 1 correctly or every item correctly, MCEM says
# MAY NOT with the reason the MML run gives on the same data (it once said
# CONVERGED at 169 and 136 iterations: the largest change of one iteration
# fell below the criterion by chance while the estimates drifted). A run
# stopped by its iteration limit says MAY NOT with the score statistic that
# the stop rule still found too large.
cp "$CASE_DIR/../../../examples/mcem.dat" .
verdict() { grep -A1 '  ESTIMATION \(CONVERGED\|MAY NOT\)' "$1"; }
for data in allcorrect item1correct; do
  for method in mml mcem; do
    run_pellam IN=${data}_$method.txt LEN=8000000
    expect_status 0
    expect_complete_listing ${data}_$method.out
  done
  expect_file_line ${data}_mcem.out "  ESTIMATION MAY NOT CONVERG AT   60 ITERATIONS"
  expect_file_line ${data}_mcem.out \
    "  SOLVER STOPPED: ITEM 1 IS ANSWERED IN ONE CATEGORY ONLY: ITS LIKELIHOOD HAS NO MAXIMUM"
  [[ $(verdict ${data}_mcem.out | tail -1) == "$(verdict ${data}_mml.out | tail -1)" ]] ||
    fail "$data: the reasons of MCEM and MML differ: $(verdict ${data}_mml.out)"
done

run_pellam IN=limit.txt LEN=8000000
expect_status 0
expect_file_line limit.out "  ESTIMATION MAY NOT CONVERG AT    5 ITERATIONS"
verdict limit.out | tail -1 |
  grep -qE '^  SOLVER STOPPED: ITERATION LIMIT REACHED: THE SCORE STATISTIC OF PARAMETER [0-9]+ IS [0-9.]+, ABOVE THE TOLERANCE 0.1$' ||
  fail "limit: $(verdict limit.out)"
