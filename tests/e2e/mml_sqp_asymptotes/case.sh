# SQP on a clean 3PL set of 3000 cases of 30 items whose lower asymptotes
# lie in 0 .. 0.25 (tests/gen/verdict_sets.awk, M=3P0, seed 33). Where SQP
# kept the asymptotes in [0.05, 0.95] it stopped at that bound (120
# iterations, commit 385df57), and going on from it took hundreds more
# iterations and, with ITER=500, reported the iteration limit instead. The
# asymptotes range over [0, 0.99] as in the other estimators: it reaches
# the maximum, CONVERGED within twice those iterations, at the -2 log L of
# L-BFGS-B on the same set.
awk -v M=3P0 -v seed=33 -v N=3000 -v J=30 -f "$CASE_DIR/../../gen/verdict_sets.awk" >z33.dat
for o in 1 7; do
  cat >"m$o.txt" <<END
/TITLE
3PL, 3000 x 30, asymptotes 0 .. 0.25, OPT=$o
/SPECIFICATION
DATA='z33.dat'; VARIABLES=30; CASES=3000; FORMAT='(30F1.0)';
/MODEL
ESTIMATE=MML; PARAMETER=3PL; BI=ITEM1-ITEM30;
/TECHNICAL
ITER=500; OPT=$o;
/END
END
  run_pellam IN="m$o.txt" LEN=100000000
  expect_status 0
  n=$(sed -n 's/^  ESTIMATION CONVERGED AT *\([0-9]*\) ITERATIONS.*$/\1/p' "m$o.out")
  [[ -n $n ]] || fail "m$o: $(grep -A1 '^  ESTIMATION' "m$o.out")"
done
[[ $n -le 240 ]] || fail "SQP took $n iterations"
a=$(listing_m2ll m1.out)
b=$(listing_m2ll m7.out)
awk -v a="$a" -v b="$b" 'BEGIN { d = a - b; exit !(d <= 0.01 && d >= -0.01) }' ||
  fail "-2 log L: L-BFGS-B $a, SQP $b"
