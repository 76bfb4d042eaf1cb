# A dichotomous MML run lists the default model options once, after the
# quadrature grid, and reads the data into the pattern table.
run_pellam IN=model.txt OUT=run.out LEN=1000000
expect_status 0
expect_line " ... KOVIRT is done ..."
for line in \
  "    MODEL OPTIONS" \
  "    THIS IS A UNI-DIMENSIONAL MODEL" \
  "    THIS IS A DICHOTOMOUS IRT MODEL" \
  "    ORIGINAL SAMPLE SIZE        20" \
  "    VALID SAMPLE SIZE           20" \
  "    ESTIMATION METHOD :        MML    WITH     " \
  "    DIAGNOSIS PRINT LEVEL :      0" \
  "    NO OPTIMIZATION OPTION IS SPECIFIED, BFGS IS ASSUMED" \
  "    CONVERGENCE METHOD : DIFFERENCES IN -2LOGLIKELIHOOD, CRITERION =.10000E-02" \
  "    ITEM QUADRATURES ARE:"; do
  expect_file_line run.out "$line"
done
[[ $(grep -c "MODEL OPTIONS" run.out) -eq 1 ]] || fail "model options listed more than once"
grep -q "^    NUMBER OF PATTERNS :  " run.out || fail "no pattern count"
# The echo file is deleted after the first pass.
expect_no_file run.KHF
expect_tail run.out '^  CPU time = '
