# Every estimator on sets where items are answered alike by every case
# (tests/gen/mml_one_category_sets.py): 30 cases of 20 2PL items with one
# such item (u100, item 6) or two (t33, items 1 and 14), and 500 cases of
# 20 2PL items with a subject covariate and one (sc, item 17). The
# likelihood has no maximum, and each estimator stops once only those
# items' parameters still move, whatever ITER leaves, in at most twice the
# iterations the build 385df57 took (stored beside the data; there a
# probability floor made the likelihood flat out there), naming the first
# such item. (Without that stop the unconstrained minimiser ran to
# ITER=5000 on u100 and L-BFGS-B took 103 iterations on t33; without
# scaling the covariate's effect, far steeper than a slope, L-BFGS-B took
# 154 on sc.)
while read -r set opt before; do
  [[ $set == \#* ]] && continue
  item=6 V=20 N=30 model="BI=ALL;"
  [[ $set == t33 ]] && item=1
  [[ $set == sc ]] && item=17 V=21 N=500 model="BI=ITEM1-ITEM20; SC=ITEM21;"
  cat >"$set$opt.txt" <<END
/TITLE
$set, OPT=$opt
/SPECIFICATION
DATA='$set.dat'; VARIABLES=$V; CASES=$N; FORMAT='(${V}F1.0)';
/MODEL
ESTIMATE=MML; PARAMETER=2PL; $model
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
