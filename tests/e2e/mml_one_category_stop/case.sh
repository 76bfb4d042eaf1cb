# Every estimator on two sets of 30 cases and 20 2PL items where one item
# (u100, item 6) or two (t33, items 1 and 14) are answered alike by every
# case (tests/gen/mml_one_category_sets.py): the likelihood has no maximum,
# and each estimator stops once only those items' parameters still move,
# whatever ITER leaves, in at most twice the iterations the build 385df57
# took (stored beside the data; there a probability floor made the
# likelihood flat out there), naming the first such item. (Without that
# stop the unconstrained minimiser ran to ITER=5000 on u100, and L-BFGS-B
# took 103 iterations on t33.)
while read -r set opt before; do
  [[ $set == \#* ]] && continue
  item=6
  [[ $set == t33 ]] && item=1
  cat >"$set$opt.txt" <<END
/TITLE
$set, OPT=$opt
/SPECIFICATION
DATA='$set.dat'; VARIABLES=20; CASES=30; FORMAT='(20F1.0)';
/MODEL
ESTIMATE=MML; PARAMETER=2PL; BI=ALL;
/TECHNICAL
ITER=5000; OPT=$opt;
/END
END
  run_pellam IN="$set$opt.txt" LEN=4000000
  expect_status 0
  expect_file_line "$set$opt.out" \
    "  SOLVER STOPPED: ITEM $item IS ANSWERED IN ONE CATEGORY ONLY: ITS LIKELIHOOD HAS NO MAXIMUM"
  n=$(sed -n 's/^  ESTIMATION MAY NOT CONVERG AT *\([0-9]*\) ITERATIONS$/\1/p' "$set$opt.out")
  [[ -n $n && $n -le $((2 * before)) ]] ||
    fail "$set OPT=$opt: $(grep -A1 '^  ESTIMATION' "$set$opt.out"), 385df57 $before"
done <iterations_385df57.txt
