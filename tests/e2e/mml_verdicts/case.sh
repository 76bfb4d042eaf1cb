# Data whose likelihood has no maximum, or several, fitted by L-BFGS-B, EM,
# the unconstrained minimiser and SQP (ITER=2000), the rows as patterns with
# their frequencies (SPECIFICATION CLUSTER=):
#   ident     10 identical items: 48 cases answer all, 252 none;
#   identgr   4 identical graded items of 3 categories (50, 100, 50 cases);
#             for both the likelihood rises without end as the slopes grow
#             (supremum the saturated -2 log L, 263.80 and 415.89): never
#             CONVERGED, the slope that runs off named;
#   ceiling   300 ordinary cases of 10 items and 3000 that answer all: on
#             the model's own likelihood one maximum, which every method
#             reaches, CONVERGED;
#   weighted  the first 300 of those cases, the first (all answered) weighted
#             99999723 (the weights then add up to the most a run takes):
#             item 1's slope runs off (the likelihood keeps rising as it
#             grows steeper): never CONVERGED, that slope named. The
#             independent figure is a point of finite slope where R's BFGS
#             stops on that rise, which an estimator may pass.
# Every run ends normally; a not-converged line carries its reason; no
# estimator says CONVERGED at a -2 log L more than 0.01 above the lowest
# that any of the four reaches on the same data, and none lists a -2 log L
# below the supremum or the best maximum that an independent maximisation
# of the same likelihood found (tests/gen/mml_verdicts_ref.R, table
# tests/data/estimation/mml_ref.txt).
refs="$CASE_DIR/../../data/estimation/mml_ref.txt"
model() {  # SET ITEMS ROWS OPT MODEL
  cat >"$1_$4.txt" <<END
/TITLE
$1 by OPT=$4
/SPECIFICATION
DATA='$1.dat'; VARIABLES=$(($2 + 1)); CASES=$3; FORMAT='($2F1.0,F10.0)';
CLUSTER=ITEM$(($2 + 1));
/MODEL
ESTIMATE=MML; $5
/TECHNICAL
ITER=2000; $([[ $4 == 1 ]] || echo "OPT=$4;")
/END
END
}
for set in "ident 10 2 2PL" "identgr 4 3 GR" "ceiling 10 175 2PL" "weighted 10 175 2PL"; do
  read -r name J rows kind <<<"$set"
  items="PARAMETER=2PL; BI=ITEM1-ITEM$J;"
  [[ $kind == GR ]] && items="GR=ITEM1-ITEM$J;"
  lowest=
  for o in 1 2 3 7; do
    model "$name" "$J" "$rows" "$o" "$items"
    run_pellam IN="${name}_$o.txt" LEN=20000000
    expect_status 0
    f=${name}_$o.out
    grep -q "^  ESTIMATION \(CONVERGED\|MAY NOT CONVERG\) AT" $f || fail "$f: no convergence line"
    if grep -q "^  ESTIMATION MAY NOT CONVERG AT" $f; then
      grep -q "^  SOLVER STOPPED: " $f || fail "$f: no reason for the stop"
    fi
    m2ll[$o]=$(listing_m2ll $f)
    lowest=$(lower_of "${m2ll[$o]}" "$lowest")
  done
  ref=$(awk -v k="mml_verdicts_$name" '$1 == k { print $2 }' "$refs")
  for o in 1 2 3 7; do
    f=${name}_$o.out
    [[ $name == weighted ]] ||
      awk -v a="${m2ll[$o]}" -v r="$ref" 'BEGIN { exit !(r != "" && a >= r - 0.01) }' ||
      fail "$f: -2 log L ${m2ll[$o]} below the independent best $ref"
    grep -q "^  ESTIMATION CONVERGED AT" $f || continue
    [[ $name != ident* && $name != weighted ]] || fail "$f: CONVERGED without a maximum"
    awk -v a="${m2ll[$o]}" -v b="$lowest" 'BEGIN { exit !(a <= b + 0.01) }' ||
      fail "$f: CONVERGED at ${m2ll[$o]}, $lowest reached"
  done
done
for o in 1 2 3 7; do
  grep -qE "^  SOLVER STOPPED: THE SLOPE OF ITEM [0-9]+ RUNS OFF: " ident_$o.out ||
    fail "ident_$o: $(grep 'SOLVER STOPPED' ident_$o.out)"
  grep -qE "^  SOLVER STOPPED: THE SLOPE OF ITEM 1 RUNS OFF: " weighted_$o.out ||
    fail "weighted_$o: $(grep -A1 '^  ESTIMATION' weighted_$o.out)"
done
for o in 1 2 3 7; do
  grep -q "^  ESTIMATION CONVERGED AT" ceiling_$o.out || fail "ceiling_$o: $(grep 'SOLVER STOPPED' ceiling_$o.out)"
done
# tied: the graded items of mml_graded_em's tied.dat (6 items of 4
# categories, 600 cases, thresholds drawn 0.02 apart), whose maximum holds
# three of them at their least distance 0.01 and item 3's two steps both, in
# a row: the bounded maximum (the likelihood rises beyond every held step
# and nowhere inside the range, tests/gen/mml_verdicts_tied_ref.R), which
# every estimator reaches and says CONVERGED (before, each said MAY NOT on
# item 3's first threshold, its gradient entry -6.39 projected on one step
# after the other).
cp "$CASE_DIR/../mml_graded_em/files/tied.dat" .
ref=$(awk '$1 == "mml_verdicts_tied" { print $2 }' "$refs")
for o in 1 2 3 7; do
  cat >"tied_$o.txt" <<END
/TITLE
tied by OPT=$o
/SPECIFICATION
DATA='tied.dat'; VARIABLES=6; CASES=600; FORMAT='(6F1.0)';
/MODEL
ESTIMATE=MML; GR=ALL;
/TECHNICAL
ITER=2000; OPT=$o;
/END
END
  run_pellam IN="tied_$o.txt" LEN=4000000
  expect_status 0
  f=tied_$o.out
  grep -q "^  ESTIMATION CONVERGED AT" $f || fail "$f: $(grep -A1 '^  ESTIMATION' $f)"
  m=$(listing_m2ll $f)
  awk -v a="$m" -v r="$ref" 'BEGIN { exit !(r != "" && a >= r - 0.01 && a <= r + 0.01) }' ||
    fail "$f: -2 log L $m, the bounded maximum $ref"
done
