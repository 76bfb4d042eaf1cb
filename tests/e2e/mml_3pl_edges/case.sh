# The 3PL at the edges of its asymptote's range, by all four estimators
# (OPT=1 L-BFGS-B, 2 EM, 3 the unconstrained minimiser, 7 SQP), against
# mirt 1.41 on the same grid and R's optim on the program's likelihood
# (tests/gen/mml_3pl_edges_ref.R, table
# tests/data/estimation/mml_3pl_edges_ref.txt; the data from
# tests/gen/mml_3pl_edges_data.R, files/<set>.cnt: count and pattern):
#   c0     2000 x 10, a 2PL set fitted as 3PL: the asymptotes that run to 0
#          go onto it, the minimiser's too (its cosine map of the range
#          reaches 0, where the logistic one held c a hair above it and
#          stopped 0.062 above the maximum): every estimator CONVERGED within
#          0.01 of mirt's -2 log L;
#   chigh  2000 x 8, item 5 answered right by all but two cases, item 4
#          by all but a few: each end point is judged by what holds there.
#          EM and the minimiser end where item 5's asymptote is held at the
#          guard 0.99 while -2 log L still falls beyond it (R: the asymptote
#          a little beyond 0.99 with the item's intercept and slope
#          re-fitted lowers it) and say MAY NOT, naming that parameter (at
#          least one estimator must); SQP ends where item 4 is a step on the
#          grid (R: twice as steep about the node it passes, -2 log L the
#          same) and says MAY NOT, naming its slope; L-BFGS-B ends at
#          15917.512 with item 4 gentle, a maximum within the range (R's
#          maximisation from it finds nothing lower), 0.87 above where the
#          others end with item 4 a step, and says CONVERGED;
#   ceil   1500 x 10, ceiling data with guessing (proportions right 0.947
#          to 0.995): EM, the minimiser and SQP CONVERGED within 0.01 of
#          mirt's maximum (EM's first run, its first E-step from the cases'
#          ranks, ends where slopes run off 45 above it; it starts again
#          with the E-step at its start values); L-BFGS-B MAY NOT with a
#          slope that runs off (its curves are steps on the grid: R finds
#          -2 log L no higher with that item twice as steep, about its
#          location or a grid node).
refs="$CASE_DIR/../../data/estimation/mml_3pl_edges_ref.txt"
ref() { awk -v s="$1" -v k="$2" '$1 == s && $2 == k { print $3; exit }' "$refs"; }
for set in "c0 2000 10" "chigh 2000 8" "ceil 1500 10"; do
  read -r name N J <<<"$set"
  awk '{ for (i = 0; i < $1; i++) print $2 }' "$name.cnt" >"$name.dat"
  for o in 1 2 3 7; do
    m=${name}_$o
    cat >"$m.txt" <<END
/TITLE
$name (3PL) by OPT=$o
/SPECIFICATION
DATA='$name.dat'; VARIABLES=$J; CASES=$N; FORMAT='(${J}F1.0)';
/MODEL
ESTIMATE=MML; PARAMETER=3PL; BI=ALL;
/TECHNICAL
ITER=5000; OPT=$o; D=5;
/END
END
    run_pellam IN="$m.txt" LEN=40000000
    expect_status 0
    got=$(listing_m2ll "$m.out")
    verdict=$(grep -m1 '^  ESTIMATION' "$m.out")
    reason=$(grep -m1 '^  SOLVER STOPPED:' "$m.out")
    want=$name
    [[ $name == ceil && $o == 1 ]] && want=ceil_lb
    case $want in
      c0 | ceil)
        best=$(ref "$name" mirt)
        [[ $verdict == "  ESTIMATION CONVERGED AT"* ]] || faults+="$m: $verdict $reason"$'\n'
        awk -v a="$got" -v b="$best" 'BEGIN { d = a - b; exit !(d <= 0.01 && d >= -0.01) }' ||
          faults+="$m: -2 log L $got, mirt $best"$'\n'
        ;;
      chigh)
        # R's figures from this end point: the fall of -2 log L beyond the
        # guard, its change with the item the reason names twice as steep,
        # and how far R's maximisation within the range lowers it.
        read -r at fall rise gain < <(awk -v k="$m" '$1 == "chigh" && $2 == k { print $3, $4, $5, $6 }' "$refs")
        awk -v a="$got" -v b="$at" 'BEGIN { d = a - b; exit !(d <= 0.01 && d >= -0.01) }' ||
          { faults+="$m: -2 log L $got, reference end point $at"$'\n'; continue; }
        if [[ $verdict == "  ESTIMATION CONVERGED AT"* ]]; then
          awk -v g="$gain" 'BEGIN { exit !(g <= 0.01) }' ||
            faults+="$m: CONVERGED at $got, where R's maximisation lowers -2 log L by $gain"$'\n'
        elif [[ $reason == "  SOLVER STOPPED: PARAMETER 5 IS HELD AT THE UPPER END OF ITS RANGE"* ]]; then
          held=1
          awk -v f="$fall" 'BEGIN { exit !(f > 0) }' ||
            faults+="$m: $reason, where -2 log L falls by $fall beyond the guard"$'\n'
        elif [[ $reason == "  SOLVER STOPPED: THE SLOPE OF ITEM "*" RUNS OFF"* ]]; then
          awk -v r="$rise" 'BEGIN { exit !(r != "-" && r <= 0.001) }' ||
            faults+="$m: $reason, where -2 log L rises by $rise as the item grows steeper"$'\n'
        else
          faults+="$m: $verdict $reason"$'\n'
        fi
        ;;
      ceil_lb)
        # R's change of -2 log L at this end point with the named item
        # twice as steep, about its location or a grid node.
        read -r at rise < <(awk -v k="$m" '$1 == "ceil" && $2 == k { print $3, $4 }' "$refs")
        [[ $reason == "  SOLVER STOPPED: THE SLOPE OF ITEM "*" RUNS OFF"* ]] || faults+="$m: $verdict $reason"$'\n'
        awk -v a="$got" -v b="$at" -v r="$rise" 'BEGIN { d = a - b; exit !(d <= 0.01 && d >= -0.01 && r <= 0.001) }' ||
          faults+="$m: -2 log L $got, reference end point $at, rise as the item grows steeper $rise"$'\n'
        ;;
    esac
  done
done
[[ -n ${held:-} ]] || faults+="chigh: no estimator names item 5's asymptote held at the guard"$'\n'
[[ -z ${faults:-} ]] || fail "$faults"
