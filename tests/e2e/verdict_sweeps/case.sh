# Generated sweeps of verdicts, each judged against the maximum base R finds
# on the program's grid from several starts inside the documented ranges
# (tests/gen/verdict_sweeps_sets.R, tests/data/estimation/
# verdict_sweeps_sets_ref.txt), under every MML estimator (OPT=1, 2, 3, 7):
#  - two correlated traits (2PL, 600 to 4000 cases, the traits drawn at
#    |r| 0.93 to 1, positive and negative): where the maximum lies inside
#    the working limit 0.999, CONVERGED there with no line of a bound;
#    where the likelihood rises beyond it, CONVERGED held at -0.999 or
#    0.999 with the line that names the correlation held there;
#  - the steep 3PL of steep_3pl.dat (items 1-3 steep) on coarse and fine
#    grids, where some slope runs off: the supremum within 0.01 (or above
#    it by no more than the fall the reason names), CONVERGED or MAY NOT
#    naming a slope that runs off (reach); on Q=(6,61) the
#    likelihood falls as item 2 grows steeper from its slope 37 to the end
#    (by 1.2E-4 of -2 log L to 84, base R re-fitting the rest), so every
#    estimator says that it runs off (off): the unconstrained minimiser
#    said CONVERGED at 37, where a trial four times as steep rose by 2E-8
#    over one twice as steep, and SQP and EM that the slope runs off at 121
#    and 84, at the same -2 log L;
#  - item K's slope fixed so steep that it is a step on the grid ($KA1=A;),
#    its location between nodes: the maximum within 0.01 (CONVERGED, or MAY
#    NOT naming a slope that runs off where another item's does), or MAY
#    NOT naming item K as a step on the grid; with item 3 fixed at 50 or
#    100 on Q=(4,15) the unconstrained minimiser and SQP ended 0.031 above
#    the maximum saying that item 2's slope runs off, a step where -2 log L
#    no longer changes: the likelihood is flat in that slope from about 25
#    on, and rises to its maximum at 7.3 as the slope falls (base R), which
#    the end-point test now finds with the item made gentler; so too SQP on
#    the steep 3PL on Q=(4,15), 0.031 above the supremum, and L-BFGS-B with
#    item 1 fixed at 100, 0.026 above it naming a fall of 0.007 (a steep
#    item's trial at 8 per grid step, its intercept and asymptote
#    re-fitted, lies lower where trials twice as steep lose), and with
#    item 2 fixed at 100 on Q=(4,21), CONVERGED 0.020 above it at item 3's
#    slope 12, which runs off.
# On the program before these rules, the rows of steep_4_15 by OPT=7,
# steep_6_61 by OPT=3, fixed_3_50_15 and fixed_3_100_15 by OPT=3 and 7 and
# fixed_1_100_15 and fixed_2_100_21 by OPT=1 fail; the correlations' rows
# keep what held.
# A row: the set, the estimators (OPT) and the rule (corr: bound or inside
# from the reference's r).
REFS=$CASE_DIR/../../data/estimation/verdict_sweeps_sets_ref.txt
cp "$CASE_DIR"/../../data/estimation/{steep_3pl.dat,sweep_corr_*.dat} . || fail "no sweep data"
ref() { awk -v k="$1" '$1 == k { print $2 }' "$REFS"; }
near() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a - b <= 0.01 && b - a <= 0.01) }'; }
# reaches GOT REFERENCE REASON: GOT within 0.01 of the reference, or above
# it by no more than the fall the reason names along a slope that runs off
# (the verdict then tells how much lower the supremum lies, at least).
reaches() {
  local fall=0
  [[ $3 =~ "RUNS OFF: -2 LOG L FALLS BY "([0-9.E+-]+) ]] && fall=${BASH_REMATCH[1]}
  awk -v a="$1" -v b="$2" -v x="$fall" 'BEGIN { exit !(b - a <= 0.01 && a - x - b <= 0.01) }'
}
model() {  # model SET OPT
  local body tech spec="" constraints="" range points item slope
  case $1 in
    corr_*)
      local cases items
      read -r _ _ _ cases items < <(grep "^$1 " "$REFS")
      local h=$((items / 2))
      spec="DATA='sweep_$1.dat'; VARIABLES=$items; CASES=$cases; FORMAT='(${items}F1.0)';"
      body="ESTIMATE=MML; PARAMETER=2PL; BI=ALL; ITEM1-ITEM$h ON F1; ITEM$((h + 1))-ITEM$items ON F2;"
      tech="ITER=2000; OPT=$2;"
      constraints="/VARIANCES F1,F2=*;"
      ;;
    steep_* | fixed_*)
      spec="DATA='steep_3pl.dat'; VARIABLES=10; CASES=1000; FORMAT='(10F2.0)';"
      body="ESTIMATE=MML; PARAMETER=3PL; BI=ALL;"
      if [[ $1 == steep_* ]]; then
        IFS=_ read -r _ range points <<<"$1"
        tech="ITER=3000; OPT=$2; Q=($range,$points);"
      else
        IFS=_ read -r _ item slope points <<<"$1"
        tech="ITER=3000; OPT=$2; Q=(4,$points);"
        constraints="/CONSTRAINTS \$${item}A1=$slope;"
      fi
      ;;
  esac
  printf '%s\n' "/TITLE" "$1 by OPT=$2" "/SPECIFICATION" "$spec" "/MODEL" "$body" "/TECHNICAL" "$tech"
  [[ -n $constraints ]] && printf '%s\n' "${constraints%% *}" "${constraints#* }"
  echo "/END"
}
row=0
while IFS='|' read -r key opts rule; do
  reference=$(ref "$key")
  [[ -n $reference ]] || fail "no reference for $key"
  for opt in $opts; do
    row=$((row + 1))
    name="row$row"
    model "$key" "$opt" >"$name.txt"
    run_pellam IN="$name.txt" LEN=8000000
    expect_status 0
    verdict=$(grep -h -E '^  ESTIMATION (CONVERGED|MAY NOT)' "$name.out")
    reason=$(grep -h -A1 '^  SOLVER STOPPED' "$name.out" | tr -s ' \n' ' ')
    held=$(grep -h '^  NOTE: PARAMETER [0-9]*, A LATENT CORRELATION, IS HELD' "$name.out")
    got=$(awk '/-2 LOG LIKELIHOOD FUNCTION/ { v = $NF } END { print v }' "$name.out")
    [[ -n $got ]] || fail "$name ($key OPT=$opt): no -2 log L"
    what="$name ($key OPT=$opt): $verdict $reason -2 log L $got, reference $reference"
    case $rule in
      corr)
        r=$(awk -v k="$key" '$1 == k { print $3 }' "$REFS")
        [[ $verdict == *CONVERGED* ]] && near "$got" "$reference" || fail "$what"
        if awk -v r="$r" 'BEGIN { exit !(r >= 0.9989) }'; then
          [[ $held == *"AT THE UPPER END OF ITS RANGE (0.999), WHERE THE LIKELIHOOD RISES BEYOND IT"* ]] ||
            fail "$what: no line names the correlation held at 0.999"
        elif awk -v r="$r" 'BEGIN { exit !(r <= -0.9989) }'; then
          [[ $held == *"AT THE LOWER END OF ITS RANGE (-0.999), WHERE THE LIKELIHOOD RISES BEYOND IT"* ]] ||
            fail "$what: no line names the correlation held at -0.999"
        else
          [[ -z $held ]] || fail "$what: a line names a bound where the maximum lies inside"
        fi
        ;;
      reach | off)
        if [[ $rule == off || $verdict != *CONVERGED* ]]; then
          [[ $verdict == *"MAY NOT"* && $reason =~ "SLOPE OF ITEM "[0-9]+" RUNS OFF" ]] || fail "$what"
        fi
        reaches "$got" "$reference" "$reason" || fail "$what"
        ;;
      fixed)
        item=$(cut -d_ -f2 <<<"$key")
        if [[ ! ($verdict == *"MAY NOT"* && $reason == *"ITEM $item IS A STEP ON THE GRID"*) ]]; then
          [[ $verdict == *CONVERGED* || $reason =~ "SLOPE OF ITEM "[0-9]+" RUNS OFF" ]] || fail "$what"
          reaches "$got" "$reference" "$reason" || fail "$what"
        fi
        ;;
    esac
  done
done <<'ROWS'
corr_p93|1 2 3 7|corr
corr_p997|1 2 3 7|corr
corr_p1b|1 2 3 7|corr
corr_n95|1 2 3 7|corr
corr_n995|1 2 3 7|corr
corr_n1|1 2 3 7|corr
corr_s1|1 2 3 7|corr
corr_sn1|1 2 3 7|corr
corr_sn1b|1 2 3 7|corr
corr_m995|1 2 3 7|corr
steep_4_15|1 2 3 7|reach
steep_4_41|1 2 3 7|reach
steep_6_31|1 2 3 7|reach
steep_6_61|1 2 3 7|off
fixed_3_50_15|1 2 3 7|fixed
fixed_3_100_15|1 2 3 7|fixed
fixed_1_100_15|1 2 3 7|fixed
fixed_2_100_21|1 2 3 7|fixed
fixed_3_100_21|1 2 3 7|fixed
ROWS
