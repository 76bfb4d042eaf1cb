# The unconstrained minimiser goes on from a lower point that the end-point
# test finds. With every slope starting at 0 (STATISTICS with start values
# of CONSTRAINTS) the gradient along the slopes is 0 by the symmetry of the
# normal trait, so the minimiser ends on the stationary point of the other
# parameters alone, a saddle (-2 log L 12951.7 on the 2PL, 29777.3 on the
# 3PL). From the lower point along its negative curvature it goes on,
# within ITER, to the maximum, through the inverse of its maps (the
# asymptotes of the 3PL are bounded on both sides): CONVERGED, within 0.01
# of the lowest -2 log L, with the estimates and standard errors of a run
# from its own start values (the Hessian judged at the last end point).
#   2pl  the data of mml_2pl (10 items, 1000 cases): the lowest is the
#        independent maximum (mml_ref.txt, tests/gen/mml_ref.R);
#   3pl  set c1 of mml_verdicts_clean (tests/gen/verdict_sets.awk, 15
#        items, 1500 cases): the lowest of L-BFGS-B's and the minimiser's
#        from their own start values.
cp "$CASE_DIR/../mml_2pl/files/items.dat" 2pl.dat
awk -v M=3PL -v seed=13 -v N=1500 -v J=15 -v K=2 -f "$CASE_DIR/../../gen/verdict_sets.awk" >3pl.dat
model() {  # NAME SET ITEMS CASES OPT [START]
  cat >"$1.txt" <<END
/TITLE
$2 by OPT=$5
/SPECIFICATION
DATA='$2.dat'; VARIABLES=$3; CASES=$4; FORMAT='($3F1.0)';
/MODEL
ESTIMATE=MML; PARAMETER=${2^^}; BI=ALL;
${6:-}
/TECHNICAL
ITER=3000; OPT=$5; SE=YES;
/END
END
  run_pellam IN="$1.txt" LEN=40000000
  expect_status 0
}
verdict() { grep -A1 "^  ESTIMATION \(CONVERGED\|MAY NOT CONVERG\) AT" "$1" | tr -s ' ' | tr '\n' ' '; }
table() { sed -n '/LOGISTIC METRIC/,/Note: b/p' "$1"; }
for set in "2pl 10 1000" "3pl 15 1500"; do
  read -r name J N <<<"$set"
  model ${name}_zero $name $J $N 3 $'/CONSTRAINTS\n$1-'$J$'A1=0.0*;\n/STATISTICS'
  model ${name}_own $name $J $N 3
  model ${name}_lbfgsb $name $J $N 1
  f=${name}_zero.out
  grep -q "^  ESTIMATION CONVERGED AT" $f || fail "$f: $(verdict $f)"
  if [[ $name == 2pl ]]; then
    lowest=$(awk '$1 == "mml_2pl" { print $2 }' "$CASE_DIR/../../data/estimation/mml_ref.txt")
  else
    lowest=$(lower_of "$(listing_m2ll ${name}_own.out)" "$(listing_m2ll ${name}_lbfgsb.out)")
  fi
  awk -v a="$(listing_m2ll $f)" -v b="$lowest" 'BEGIN { d = a - b; exit !(d <= 0.01 && d >= -0.01) }' ||
    fail "$f: -2 log L $(listing_m2ll $f), lowest $lowest"
  grep -q "^ *s\.e\. *0\.[0-9]\{3\} *[0-9]*\.[0-9]\{3\}" $f || fail "$f: no standard errors"
  # Every figure of the two tables within 0.002 and half a percent.
  paste -d '\n' <(table $f) <(table ${name}_own.out) | awk '
    NR % 2 { split($0, a); n = NF; next }
    NF != n { bad = 1; next }
    { for (i = 1; i <= NF; i++) if ($i != a[i]) {
        d = $i - a[i]; d = d < 0 ? -d : d; v = $i < 0 ? -$i : $i
        if (!($i ~ /^-?[0-9]+\.[0-9]+$/) || d > 0.002 + 0.005 * v) bad = 1 } }
    END { exit bad }' || fail "$f: estimates or standard errors off those from the own start"
done
