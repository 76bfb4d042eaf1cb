# L-BFGS-B and EM with a Ramsay-curve density on sets whose likelihood
# rises without end as the curve takes the weight off grid points:
#   ramsay5  a user's 500 cases of 5 items (files/ramsay5.cnt: count and
#            pattern), quadratic curve, 5 knots: both said CONVERGED, at
#            3111.098 and 3111.187, where R's descent goes on to 3110.99 and
#            3110.96 taking the weight off nodes;
#   b1       800 cases of 6 items, a bimodal trait (tests/gen/verdict_sets.awk
#            T=B, seed 1), cubic curve, 7 knots;
#   s3       800 cases of 6 items, a skewed trait (T=S, seed 3), quadratic
#            curve, 5 knots: a maximum where the curve keeps weight on every
#            node, which both reach (C).
# Each run against the figures of R's BFGS on the program's likelihood from
# its listing's estimates (tests/gen/mml_ramsay_ridge_ref.R, table
# tests/data/estimation/mml_ramsay_ridge_ref.txt): a CONVERGED lies within
# 0.01 of the lowest -2 log L the descents from either run's end point pass
# at a point where the curve keeps at least 1E-4 of the weight on every
# node, and the descent from it gains less than 0.01; a MAY NOT names a
# point off which the curve takes the weight (its weight at the end point
# below 1E-4, and -2 log L without it no more than 0.01 higher). The
# table's -2 log L of each run must be the run's, so that its figures are
# those of this end point.
refs="$CASE_DIR/../../data/estimation/mml_ramsay_ridge_ref.txt"
gen="$CASE_DIR/../../gen/verdict_sets.awk"
awk '{ for (i = 0; i < $1; i++) print $2 }' ramsay5.cnt >ramsay5.dat
awk -v M=2PL -v seed=1 -v N=800 -v J=6 -v T=B -f "$gen" >b1.dat
awk -v M=2PL -v seed=3 -v N=800 -v J=6 -v T=S -f "$gen" >s3.dat
sets=("ramsay5 500 5 2 5 M M" "b1 800 6 3 7 M M" "s3 800 6 2 5 C C")
for set in "${sets[@]}"; do
  read -r name N J bsp knots v1 v2 <<<"$set"
  for o in 1 2; do
    m=${name}_$o
    want=$v1
    [[ $o == 2 ]] && want=$v2
    cat >"$m.txt" <<END
/TITLE
$name, a Ramsay curve of degree $bsp and $knots knots, OPT=$o
/SPECIFICATION
DATA='$name.dat'; VARIABLES=$J; CASES=$N; FORMAT='(${J}F1.0)';
/MODEL
ESTIMATE=MML; PARAMETER=2PL; BI=ALL; BSPLINE=$bsp; KNOTS=$knots;
/TECHNICAL
OPTIMIZATION=$o; ITER=1000; D=5;
/END
END
    run_pellam IN="$m.txt" LEN=4000000
    expect_status 0
    got=$(listing_m2ll "$m.out")
    verdict=$(grep -m1 '^  ESTIMATION' "$m.out")
    reason=$(grep -m1 '^  SOLVER STOPPED:' "$m.out")
    read -r at end weighted share off < <(awk -v k="$m" '$1 == k { print $2, $3, $4, $5, $6 }' "$refs")
    awk -v a="$got" -v b="$at" 'BEGIN { d = a - b; exit !(d <= 0.01 && d >= -0.01) }' ||
      { faults+="$m: -2 log L $got, the reference's end point $at"$'\n'; continue; }
    if [[ $want == C ]]; then
      [[ $verdict == "  ESTIMATION CONVERGED AT"* ]] || faults+="$m: $verdict $reason"$'\n'
      awk -v a="$got" -v e="$end" -v w="$weighted" 'BEGIN { exit !(a <= e + 0.01 && a <= w + 0.01) }' ||
        faults+="$m: CONVERGED at $got; the descent reaches $end, $weighted with weight on every node"$'\n'
    else
      [[ $reason == "  SOLVER STOPPED: THE CURVE TAKES THE WEIGHT OFF THE POINT "* ]] ||
        faults+="$m: $verdict $reason"$'\n'
      awk -v s="$share" -v f="$off" 'BEGIN { exit !(s < 1e-4 && f <= 0.01) }' ||
        faults+="$m: the point named keeps $share of the weight; -2 log L rises by $f without it"$'\n'
    fi
  done
done
[[ -z ${faults:-} ]] || fail "$faults"
