# A dichotomous MML run lists the default model options once, after the
# quadrature grid, and reads the data into the pattern table; the method
# line names the method that runs.
run_pellam IN=model.txt OUT=run.out LEN=1000000
expect_status 0
expect_line " ... KOVIRT is done ..."
for line in \
  "    MODEL OPTIONS" \
  "    THIS IS A UNI-DIMENSIONAL MODEL" \
  "    THIS IS A DICHOTOMOUS IRT MODEL" \
  "    ORIGINAL SAMPLE SIZE        20" \
  "    VALID SAMPLE SIZE           20" \
  "    ESTIMATION METHOD :        MML    WITH BFGS" \
  "    DIAGNOSIS PRINT LEVEL :      0" \
  "    NO OPTIMIZATION OPTION IS SPECIFIED, BFGS IS ASSUMED" \
  "    CONVERGENCE METHOD : RELATIVE REDUCTION OF -2LOGLIKELIHOOD (L-BFGS-B), CRITERION =.22204E-08" \
  "    ITEM QUADRATURES ARE:"; do
  expect_file_line run.out "$line"
done
[[ $(grep -c "MODEL OPTIONS" run.out) -eq 1 ]] || fail "model options listed more than once"
grep -q "^    NUMBER OF PATTERNS :  " run.out || fail "no pattern count"
# The echo file is deleted after the first pass.
expect_no_file run.KHF
expect_tail run.out '^  CPU time = '

# Every analysis names the method that ran, in the model options and over
# the estimate tables; the optimizer's lines (the BFGS assumption, the
# convergence rule) stand only where an MML fit runs, and a run that
# estimates nothing names no method.
mml() { sed "s#^/END#/TECHNICAL\nOPT=$1;\n/END#" model.txt >"opt$1.txt"; }
mml 2 && mml 3 && mml 7
sed 's#^ESTIMATE=MML; PARAMETER=2PL;#ESTIMATE=MOKKEN;#' model.txt >mokken.txt
sed 's#^ESTIMATE=MML; PARAMETER=2PL;#PARAMETER=2PL;#; s#^/END#/STATISTICS\nQU=YES;\n/END#' model.txt >none.txt
while IFS='|' read -r name method header optimizer; do
  run_pellam IN=$name.txt OUT=$name.out LEN=1000000
  expect_status 0
  if [[ -n $method ]]; then
    expect_file_line $name.out "    ESTIMATION METHOD :        $method"
  else
    ! grep -q "ESTIMATION METHOD" $name.out || fail "$name names a method"
  fi
  [[ -z $header ]] || expect_file_line $name.out "             PARAMETER ESTIMATES -- $header (LOGISTIC MODEL)"
  [[ $(grep -c "CONVERGENCE METHOD" $name.out) -eq $optimizer ]] || fail "$name: convergence rule"
  ! grep -q "BFGS IS ASSUMED" $name.out || fail "$name assumes BFGS"
done <<'RUNS'
opt2|MML    WITH EM  |MML/EM|1
opt3|MML    WITH UNCMIN|MML/UNCMIN|1
opt7|MML    WITH SQP |MML/SQP|1
mokken|MOKKEN||0
none|||0
RUNS
expect_file_line run.out "             PARAMETER ESTIMATES -- MML/BFGS (LOGISTIC MODEL)"
