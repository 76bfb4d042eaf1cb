# Clean sets drawn from their models (tests/gen/verdict_sets.awk: 2PL, 1PL,
# 3PL, graded and partial credit, 300 to 2000 cases, 5 to 30 items), each
# fitted by L-BFGS-B, EM (not the 1PL, whose shared slope EM refuses), the
# unconstrained minimiser and SQP. On such data the likelihood has its
# maximum inside the range, so every verdict must be CONVERGED within 0.01
# of the lowest -2 log L that any of them reaches (every estimator keeps a
# lower asymptote in [0, 0.99]). In c3 four lower asymptotes end at their
# bound 0, where the Hessian over all parameters is not positive definite
# but that over the parameters no bound holds is: the maximum there must be
# CONVERGED by the unconstrained minimiser too. In c4 the unconstrained
# minimiser ends 0.026 above L-BFGS-B's maximum with item 3's asymptote at
# 0 (L-BFGS-B: 0.216), where the Hessian is not positive definite: not a
# maximum, so it must not be CONVERGED; a MAY NOT above the lowest is true
# there. In c5
# EM's stop rule on the last cycle's gain left it 0.026 above the maximum
# along a direction of little curvature (item 12's slope and intercept),
# where the Newton step gains more than the tolerance only past the
# curvature probe's first ten steps. In c6 and c7 that rule ended EM 0.020
# and 0.011 above the maximum, said CONVERGED: its gains shrank by a rate
# near 1, so that the cycles to come would still have gained several times
# the last one. The lowest
# -2 log L equals, within 0.01, that of mirt fitted on the same grid
# (tests/gen/mml_verdicts_clean_mirt.R, table
# tests/data/estimation/mml_clean_mirt.txt: two 2PL sets, a graded and a
# partial credit one).
gen="$CASE_DIR/../../gen/verdict_sets.awk"
refs="$CASE_DIR/../../data/estimation/mml_clean_mirt.txt"
sets=(
  "b1 2PL 11 500 10 2" "b2 2PL 12 1000 20 2" "b3 2PL 19 300 5 2" "b4 2PL 22 2000 30 2"
  "r1 1PL 18 400 10 2" "c1 3PL 13 1500 15 2" "c2 3PL 20 2000 10 2" "c3 3PL 440 400 12 2"
  "g1 GR 14 500 8 4" "g2 GR 15 800 10 5" "g3 GR 21 400 6 3"
  "p1 GP 16 600 8 4" "p2 GP 17 1000 12 3"
  "c4 3PL 501 600 15 2 1,3 above" "c5 3PL 435 400 12 2"
  "c6 3PL 653 661 26 2" "c7 3PL 673 1401 10 2"
)
for set in "${sets[@]}"; do
  read -r name M seed N J K only rule <<<"$set"
  awk -v M="$M" -v seed="$seed" -v N="$N" -v J="$J" -v K="$K" -f "$gen" >"$name.dat"
  case $M in
    GR) items="GR=ALL;" ;;
    GP) items="PARAMETER=2PL; GP=ALL;" ;;
    *) items="PARAMETER=$M; BI=ALL;" ;;
  esac
  opts="1 2 3 7"
  [[ $M == 1PL ]] && opts="1 3 7"
  [[ -n ${only:-} ]] && opts=${only//,/ }
  lowest=
  for o in $opts; do
    cat >"${name}_$o.txt" <<END
/TITLE
$name ($M) by OPT=$o
/SPECIFICATION
DATA='$name.dat'; VARIABLES=$J; CASES=$N; FORMAT='(${J}F1.0)';
/MODEL
ESTIMATE=MML; $items
/TECHNICAL
ITER=3000; OPT=$o;
/END
END
    run_pellam IN="${name}_$o.txt" LEN=40000000
    expect_status 0
    f=${name}_$o.out
    grep -q "^  ESTIMATION \(CONVERGED\|MAY NOT CONVERG\) AT" $f || fail "$f: no convergence line"
    m2ll[$o]=$(listing_m2ll $f)
    lowest=$(lower_of "${m2ll[$o]}" "$lowest")
  done
  for o in $opts; do
    f=${name}_$o.out
    if grep -q "^  ESTIMATION CONVERGED AT" $f; then
      awk -v a="${m2ll[$o]}" -v b="$lowest" 'BEGIN { exit !(a <= b + 0.01) }' ||
        faults+="$f: CONVERGED at ${m2ll[$o]}, $lowest reached"$'\n'
    elif [[ ${rule:-} == above ]] &&
      awk -v a="${m2ll[$o]}" -v b="$lowest" 'BEGIN { exit !(a > b + 0.01) }'; then
      :
    else
      faults+="$f: $(grep -A1 '^  ESTIMATION MAY NOT' $f | tail -n 1) (${m2ll[$o]}, $lowest reached)"$'\n'
    fi
  done
  ref=$(awk -v k="$name" '$1 == k { print $2 }' "$refs")
  [[ -z $ref ]] || awk -v a="$lowest" -v r="$ref" 'BEGIN { d = a - r; exit !(d <= 0.01 && d >= -0.01) }' ||
    faults+="$name: lowest -2 log L $lowest, mirt $ref"$'\n'
done
[[ -z ${faults:-} ]] || fail "$faults"
