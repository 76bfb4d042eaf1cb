# EM on ceiling sets: 250 cases of an ordinary 2PL test and 3000 cases right
# on all 10 items. The 2PL likelihood on the 15-node grid then has several
# maxima, one for each gap between nodes where the steep items' curves may
# step up; the best leaves below the step about the share of the cases not
# right on every item (7 to 8 %). From the fixed start
# values (every item right with 0.38 at the mean) EM's first E-step put the
# 3000 cases two or more SD above the mean and EM settled at a maximum where
# the curves cut the grid near the mean: 450 to 1,900 of -2 log L above the
# best, said CONVERGED on s5 and s9. Its first E-step now takes the
# cases' ranks, and EM ends at the best maximum, within 0.01: the lowest
# of 25 random starts of an independent maximisation, which mirt's EM on
# the same nodes does not leave (tests/gen/mml_ceiling_ref.R, table
# tests/data/estimation/mml_ceiling_ref.txt; mirt from its own start values
# ends at another maximum on four of the five sets).
#   c8182, c8184  two sets drawn in R (files/<set>.cnt: count and pattern)
#   s5, s9, s13   tests/gen/verdict_sets.awk with A=3000, seeds 5, 9, 13
# On c8184 and s13 one item's slope runs off (the best point of the
# independent search has a slope near 35 at a node, and -2 log L still falls
# by a few thousandths as the item grows steeper): MAY NOT, naming it.
gen="$CASE_DIR/../../gen/verdict_sets.awk"
refs="$CASE_DIR/../../data/estimation/mml_ceiling_ref.txt"
sets=("c8182 C" "c8184 M" "s5 C" "s9 C" "s13 M")
for set in "${sets[@]}"; do
  read -r name verdict <<<"$set"
  if [[ $name == s* ]]; then
    awk -v M=2PL -v seed="${name#s}" -v N=250 -v J=10 -v K=2 -v A=3000 -f "$gen" >"$name.dat"
  else
    awk '{ for (i = 0; i < $1; i++) print $2 }' "$name.cnt" >"$name.dat"
  fi
  cat >"$name.txt" <<END
/TITLE
ceiling set $name by EM
/SPECIFICATION
DATA='$name.dat'; VARIABLES=10; CASES=3250; FORMAT='(10F1.0)';
/MODEL
ESTIMATE=MML; PARAMETER=2PL; BI=ALL;
/TECHNICAL
ITER=2000; OPT=2;
/END
END
  run_pellam IN="$name.txt" LEN=20000000
  expect_status 0
  f=$name.out
  got=$(listing_m2ll $f)
  best=$(awk -v k="$name" '$1 == k { print $2 }' "$refs")
  [[ -n $got && -n $best ]] || fail "$name: no -2 log L (run '$got', reference '$best')"
  awk -v a="$got" -v b="$best" 'BEGIN { d = a - b; exit !(d <= 0.01 && d >= -0.01) }' ||
    faults+="$f: -2 log L $got, best maximum $best"$'\n'
  if [[ $verdict == C ]]; then
    grep -q "^  ESTIMATION CONVERGED AT" $f || faults+="$f: $(grep -A1 '^  ESTIMATION' $f | tail -n 1)"$'\n'
  else
    grep -q "^  SOLVER STOPPED: THE SLOPE OF ITEM [0-9]* RUNS OFF" $f ||
      faults+="$f: not MAY NOT with a slope that runs off: $(grep '^  ESTIMATION' $f)"$'\n'
  fi
done
[[ -z ${faults:-} ]] || fail "$faults"
