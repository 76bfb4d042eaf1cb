# The unconstrained minimiser on 30 cases of 20 2PL items, item 12
# answered 1 by every case (the likelihood has no maximum: its parameters,
# and with so few cases other items' slopes, run off). Its five steps of
# the longest length in a row run along those items, where going on from
# their end would gain ever less for thousands of iterations: it stops
# there, as it did (in 58 iterations, commit 385df57) when a probability
# floor made the likelihood flat out there, and the verdict names the
# item, whatever ITER leaves (at most twice those 58 iterations, never the
# iteration limit).
for iter in 100 5000; do
  cat >"m$iter.txt" <<END
/TITLE
UNCMIN, item 12 answered alike, ITER=$iter
/SPECIFICATION
DATA='items.dat'; VARIABLES=20; CASES=30; FORMAT='(20F1.0)';
/MODEL
ESTIMATE=MML; PARAMETER=2PL; BI=ITEM1-ITEM20;
/TECHNICAL
ITER=$iter; OPT=3;
/END
END
  run_pellam IN="m$iter.txt" LEN=4000000
  expect_status 0
  expect_file_line "m$iter.out" \
    "  SOLVER STOPPED: ITEM 12 IS ANSWERED IN ONE CATEGORY ONLY: ITS LIKELIHOOD HAS NO MAXIMUM"
  n=$(sed -n 's/^  ESTIMATION MAY NOT CONVERG AT *\([0-9]*\) ITERATIONS$/\1/p' "m$iter.out")
  [[ -n $n && $n -le 116 ]] || fail "m$iter: $(grep -A1 '^  ESTIMATION' "m$iter.out")"
done
