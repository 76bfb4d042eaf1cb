# ITER=0 runs no iteration, whatever the estimator: the tables give the
# start values with the convergence line of 0 iterations at the limit.
# L-BFGS-B, the unconstrained minimiser and SQP start from the same point,
# so their -2 log L at ITER=0 is one figure (and above the maximum of
# ITER=1's run); EM starts from its own values; MCEM and the latent class
# EM report 0 iterations too.
examples=$CASE_DIR/../../../examples
cp "$examples/example.dat" d.dat
cp "$examples/classes.dat" classes.dat
head -n 300 "$CASE_DIR/../../data/MCEM/onefactor.dat" >mc.dat
mml() {  # NAME OPT ITER
  printf '%s\n' "/TITLE" "ITER=$3 by OPT=$2" "/SPECIFICATION" \
    "DATA='d.dat'; VARIABLES=15; CASES=1000; FORMAT='(15F1.0)';" "USE=ITEM1-ITEM8;" "/MODEL" \
    "ESTIMATE=MML; PARAMETER=2PL;" "BI=ITEM1-ITEM8;" "/TECHNICAL" "ITER=$3; OPT=$2;" "/END" >"$1.txt"
}
zero() {  # LISTING: the convergence line of no iteration, at the limit
  expect_file_line "$1" "  ESTIMATION MAY NOT CONVERG AT    0 ITERATIONS"
  [[ $(grep -c "ESTIMATION MAY NOT CONVERG\|ESTIMATION CONVERGED" "$1") -eq 1 ]] ||
    fail "$1: not one convergence line"
}
for opt in 1 2 3 7; do
  mml opt$opt $opt 0
  run_pellam IN=opt$opt.txt LEN=8000000
  expect_status 0
  zero opt$opt.out
  expect_no_output "Iteration:   1 "
done
expect_file_line opt1.out "  SOLVER STOPPED: ITERATION LIMIT REACHED"
expect_file_line opt7.out "  SOLVER STOPPED: ITERATION LIMIT REACHED"
start=$(listing_m2ll opt1.out)
[[ -n $start && $(listing_m2ll opt3.out) == "$start" && $(listing_m2ll opt7.out) == "$start" ]] ||
  fail "-2 log L at the start: L-BFGS-B $start, UNCMIN $(listing_m2ll opt3.out), SQP $(listing_m2ll opt7.out)"
mml one 1 1
run_pellam IN=one.txt LEN=8000000
awk -v a="$(listing_m2ll one.out)" -v s="$start" 'BEGIN { exit !(a < s - 1) }' ||
  fail "one iteration ($(listing_m2ll one.out)) did not go below the start ($start)"

printf '%s\n' "/TITLE" "MCEM, ITER=0" "/SPECIFICATION" \
  "DATA='mc.dat'; VARIABLES=10; CASES=300; FORMAT='(10F1.0)';" "/MODEL" \
  "ESTIMATE=MCEM; PARAMETER=2PL;" "BI=ITEM1-ITEM10;" "/TECHNICAL" "ITER=0;" "/END" >mcem.txt
run_pellam IN=mcem.txt LEN=8000000
expect_status 0
zero mcem.out
expect_no_output "largest parameter change"

sed 's|^/END|/TECHNICAL\nITER=0;\n/END|' "$examples/classes.txt" >classes.txt
run_pellam IN=classes.txt LEN=8000000
expect_status 0
zero classes.out
expect_file_line classes.out "  SOLVER STOPPED: ITERATION LIMIT REACHED"
expect_no_output "ITER=             1"
