# The verdict from every start the statements allow, by every estimator,
# against the maximum an independent maximisation finds (base R on the
# program's grid, several starts, tests/gen/start_verdicts_ref.R):
#  - intercept starts that put a 3PL item's curve on its asymptote, where
#    the gradient is all but 0 and no estimator moves (CONVERGED at
#    17251.390 before, where the maximum is 15253.618), and one that leads
#    L-BFGS-B to a worse point where a slope grows (said to run off
#    before): MAY NOT, naming the better -2 log L from the default starts
#    and the start statements, where the run does not reach the maximum
#    from the items the end-point test moves (below);
#  - a slope the model file fixes at 20 or 100 makes item 1 a step on the
#    grid, whose likelihood has a maximum for about each interval between
#    nodes where its location lies: every estimator now ends CONVERGED at
#    the best of them, with a line naming the item (before, L-BFGS-B, the
#    unconstrained minimiser and SQP ended CONVERGED at 16136.315, 170
#    above EM's point, and no line named the item); so too a graded item
#    of slope 100 (the unconstrained minimiser and SQP 300 and 250 above
#    the others before) and a partial credit item of slope 20 (EM 70
#    above), against mirt on the same grid from these end points and from
#    its own starts (tests/gen/step_maxima_mirt.R);
#  - a subject covariate's effect has maxima reflected in it: every
#    estimator from its own start said CONVERGED 6.3 above the maximum;
#    now the run goes on from the reflected effect and keeps the better
#    point (the unconstrained minimiser says MAY NOT, naming it);
#  - a negative correlation start with fixed slopes on two traits reaches
#    the reflection of the model (CONVERGED 340 above the default start's
#    point before): MAY NOT, naming the default start's point (the
#    reference here is the program's own run from its default start).
#  - 200 cases on two traits (2PL, items 8-15 on the second) whose item 14
#    the negative correlation start leads L-BFGS-B and SQP to make a step
#    (slope 42) 0.062 above the point every estimator reaches from the
#    defaults (slope 7.2; EM and the unconstrained minimiser from the
#    start given too): CONVERGED before, where the defaults' first
#    iterations stayed 700 of -log L above both with -log L falling all
#    the way to the end point; MAY NOT now, naming the defaults' point
#    (base R on the program's grid, tests/gen/corr_step_ref.R: 2863.477).
#  - 300 cases of five 3PL items on two traits (items 1-2 on the first),
#    fitted by EM from slope starts -1 for items 3-4 and a correlation
#    start 0: EM ended CONVERGED at 1309.815 with r held at -0.999, where
#    from the defaults it reaches 1309.796 (item 4 a step whose slope runs
#    off, r 0.990): CONVERGED before, where L-BFGS-B from the defaults
#    neared that end point; then MAY NOT, EM itself looking from the
#    defaults (the reference is the program's own EM run from them; L-BFGS-B,
#    SQP and the minimiser end at another maximum, 1309.837, from either
#    start); now the long descent from the end point, where the Newton
#    step gains less than half what it foretold, takes EM on to 1309.792,
#    r still held, where item 4's slope runs off: MAY NOT naming it, no
#    higher than the defaults' point. That lower point lay off the plain
#    cycles' way: plain EM (1a54720, or this build's cycles without the
#    extrapolation) keeps item 4 flat (c 0.65, slope 0.01) and crawls to
#    1309.839 (163 and 126 cycles), where item 1's slope grows; the
#    extrapolated cycles whose correlation step keeps to its trust region
#    follow that way and stop on the crawl at 1309.843 after 28 cycles,
#    and the look from the defaults names their lower point: MAY NOT
#    either way (offlower).
#  - an item where the likelihood is all but flat in its parameters, which
#    the end-point test probes itself, with or without starts given: 3PL
#    curves on their asymptote from intercept starts of 20 (CONVERGED
#    17251.390 before the comparison with the default starts, which then
#    said MAY NOT) now go on from the items moved back into the grid and
#    reach the maximum; the LSAT 3PL, whose asymptotes of items 2 and 5 lie
#    on a ridge (CONVERGED 0.011 above the maximum), now reaches it; a
#    two-trait graded model whose start leads to one item's slope making a
#    step on the grid (a_1 19.3, or (252, -364)) reaches the maximum from
#    the item made gentle (the unconstrained minimiser names it).
#  - the sweeps of verdicts against base R from several starts
#    (tests/gen/verdict_sweeps_ref.R): three steep 3PL items of 1,000
#    cases on the fine grid Q=(6,61), where L-BFGS-B and EM said CONVERGED
#    0.035 and 0.028 above the maximum (a descent from their point goes on
#    along a bent valley that the Newton step does not follow); the same
#    data with item 3's slope fixed at 100 (a step on the grid, its
#    location between nodes), where L-BFGS-B ended 220 above the maximum
#    blaming item 2's slope, which runs off only to follow the cases item
#    3 misplaces: now it moves item 3 by whole nodes first, and reaches
#    the maximum (step), or at the iteration limit names item 3 (stuck);
#    two traits that are one (4,000 cases), where L-BFGS-B and the
#    unconstrained minimiser ended MAY NOT with r beyond its working limit
#    0.999, kept as the lower point: now held at 0.999 with the line that
#    names it (bound); on the coarse grid Q=(4,15) L-BFGS-B stops where
#    item 3 gains as it grows steeper about the node beside its location
#    (nodefall).
# A row: the model, OPT, the start statements, the reference and the rule:
#   default  MAY NOT with the default starts' reason, naming the start
#            statements and, within 0.01, the reference; or CONVERGED at
#            the reference (the end-point test going on from the item
#            made gentler: corr_step by OPT=1);
#   step     CONVERGED within 0.01 of the reference, with the line that
#            names item 1 as a step on the grid (never a slope that runs
#            off);
#   nodefall MAY NOT naming a slope that runs off where -2 log L falls
#            as the item grows steeper about the node beside its location
#            (about the location itself it rises: the reason said "AT ITS
#            LOCATION" before), no lower than the maximum (EM's on the
#            same model);
#   offlower MAY NOT naming a slope that runs off, -2 log L no higher
#            than the reference (0.01);
#   stuck    MAY NOT naming item 1 (item 3 of steep_a3_100) as a step on
#            the grid whose likelihood
#            has several maxima, where the run has no iteration left to
#            go on to the better one (OPT then also sets ITER to the
#            iterations of the first end point);
#   reflect  CONVERGED at the reference, or MAY NOT naming the reflected
#            maximum at it;
#   max      CONVERGED at the reference (within 0.01);
#   gentle   CONVERGED at the reference with the note that names an item
#            whose free slope made a step on the grid, from which the run
#            went on with the item made gentle (by OPT=3 from $15B1=30*;
#            the end-point test's gentler trial of that slope, before it
#            is said to run off, finds the way itself: no note), or MAY
#            NOT naming it and the reference.
# The rows after the first block (tests/gen/start_verdicts_probes_ref.R,
# base R on each grid): examples/abortion.txt as 3PL on grids Q=(3,6) to
# (4,12), whose maximum has one item steep and every asymptote at its
# bound 0 (the item-plateau probe re-fitted that asymptote below 0 and
# named a fall of up to 451 that the likelihood does not have: MAY NOT or
# the iteration limit before, 14 of 14 runs); two-category nominal items
# whose category slopes run off, and mirt's Science data (its first 40
# cases) as nominal items, whose category slopes run off by one boundary
# at a time (CONVERGED before, with a note of several maxima that do not
# exist; EM 1.141 above SQP); two traits correlated -0.97 and +0.97, every
# estimator at the bounded maximum or naming the parameter along which
# its Hessian fails; two traits drawn at -0.97 whose likelihood is all but
# flat in r beyond -0.99: where it falls all the way to the bound -0.999
# (by 3E-5 from -0.994), every estimator ends there, saying so (before,
# L-BFGS-B and EM stopped at -0.994 and the unconstrained minimiser said
# MAY NOT at -0.998, its Hessian not positive definite), and where the
# maximum lies inside at -0.9945, every estimator stays inside. Rules:
#   maxoff   at the reference (0.01), CONVERGED or MAY NOT naming a slope
#            that runs off (on grids of 9 nodes a step item's slope
#            leaves the likelihood flat: base R stops at slopes of 18-25);
#   runoff   MAY NOT naming a category slope that runs off,
#            -2 log L no lower than the supremum (0.01);
#   runnear  the same, -2 log L within 0.01 of the supremum (the
#            unconstrained minimiser stopped 0.45 above it on Science,
#            after five longest steps in a row along the slope that runs
#            off, where the others went on);
#   corr     CONVERGED at the reference, or MAY NOT at it whose reason
#            names the parameter it fails along;
#   bound    CONVERGED at the reference with the line that names the
#            correlation held at the lower end of its range (-0.999; the
#            upper, 0.999, for two_as_one);
#   inside   CONVERGED at the reference, the correlation inside its range
#            (no such line).
# Every row fails on the program before these rules, but the LSAT 3PL by
# OPT=2, 3 and 7 and item 15's intercept start 30 by OPT=2 and 7 (the
# other estimators, which reached the maximum before). Of the rows of two
# traits drawn at -0.97, those of the bounded maximum by OPT=1, 2 and 3
# fail on the program before; the others keep what held.
# shellcheck source=../examples.sh
source "$CASE_DIR/../examples.sh"
cp "$EXAMPLES/example.dat" "$EXAMPLES/covariate.dat" "$EXAMPLES/lsat6.dat" "$EXAMPLES/graded.dat" \
  "$EXAMPLES/abortion.dat" "$CASE_DIR"/../../data/estimation/{corr97_neg,corr97_pos,corr_bound,corr_inside,corr_step,guttman_steps,science40,step_3pl_2f,steep_3pl,two_as_one}.dat . ||
  fail "no example data"
REF=$CASE_DIR/../../data/estimation/start_verdicts_ref.txt
MIRT=$CASE_DIR/../../data/estimation/step_maxima_mirt.txt
PROBES=$CASE_DIR/../../data/estimation/start_verdicts_probes_ref.txt
SWEEPS=$CASE_DIR/../../data/estimation/verdict_sweeps_ref.txt
ref() { awk -v k="$1" '$1 == k { print $2 }' "$REF" "$MIRT" "$PROBES" "$SWEEPS"; }
fit() { awk '/-2 LOG LIKELIHOOD FUNCTION/ { v = $NF } END { print v }' "$1"; }
near() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a - b <= 0.01 && b - a <= 0.01) }'; }
above() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a > b + 0.01) }'; }
model() {  # model KEY OPT STATEMENTS
  local spec body
  case $1 in
    3pl | 2pl_a1_20 | 2pl_a1_100)
      spec="DATA='example.dat'; VARIABLES=15; CASES=1000; FORMAT='(15F1.0)';"
      [[ $1 == 3pl ]] && body="ESTIMATE=MML; PARAMETER=3PL; BI=ITEM1-ITEM15;" ||
        body="ESTIMATE=MML; PARAMETER=2PL; BI=ITEM1-ITEM15;"
      ;;
    graded_a1_100 | gpcm_a1_20)
      spec="DATA='graded.dat'; VARIABLES=8; CASES=1200; FORMAT='(8F1.0)';"
      [[ $1 == graded_a1_100 ]] && body="ESTIMATE=MML; GR=ITEM1-ITEM8;" ||
        body="ESTIMATE=MML; GP=ITEM1-ITEM8;"
      ;;
    2pl_sc)
      spec="DATA='covariate.dat'; VARIABLES=9; CASES=1000; FORMAT='(9F1.0)';"
      body="ESTIMATE=MML; PARAMETER=2PL; BI=ITEM1-ITEM8; SC=ITEM9;"
      ;;
    two_traits)
      spec="DATA='example.dat'; VARIABLES=15; CASES=1000; FORMAT='(15F1.0)';"
      body="ESTIMATE=MML; BI=ITEM1-ITEM15; ITEM1-ITEM7 ON F1; ITEM8-ITEM15 ON F2;"
      ;;
    lsat_3pl)
      spec="DATA='lsat6.dat'; VARIABLES=5; CASES=1000; FORMAT='(5F1.0)';"
      body="ESTIMATE=MML; PARAMETER=3PL; BI=ITEM1-ITEM5;"
      ;;
    graded_2f)
      spec="DATA='graded.dat'; VARIABLES=8; CASES=1200; FORMAT='(8F1.0)';"
      body="ESTIMATE=MML; GR=ITEM1-ITEM8; FACTORS=2;"
      ;;
    abortion_*)
      spec="DATA='abortion.dat'; VARIABLES=4; CASES=379; FORMAT='(4F1.0)';"
      body="ESTIMATE=MML; PARAMETER=3PL; BI=ITEM1-ITEM4;"
      ;;
    science40)
      spec="DATA='science40.dat'; VARIABLES=4; CASES=40; FORMAT='(4F1.0)';"
      body="ESTIMATE=MML; NR=ITEM1-ITEM4;"
      ;;
    guttman_steps)
      spec="DATA='guttman_steps.dat'; VARIABLES=10; CASES=300; FORMAT='(10F1.0)';"
      body="ESTIMATE=MML; NR=ITEM1-ITEM10;"
      ;;
    corr_neg | corr_pos)
      spec="DATA='corr97_${1#corr_}.dat'; VARIABLES=10; CASES=600; FORMAT='(10F1.0)';"
      body="ESTIMATE=MML; BI=ITEM1-ITEM10; ITEM1-ITEM5 ON F1; ITEM6-ITEM10 ON F2;"
      ;;
    corr_bound | corr_inside)
      spec="DATA='$1.dat'; VARIABLES=8; CASES=400; FORMAT='(8F1.0)';"
      body="ESTIMATE=MML; BI=ITEM1-ITEM8; ITEM1-ITEM4 ON F1; ITEM5-ITEM8 ON F2;"
      ;;
    corr_step)
      spec="DATA='corr_step.dat'; VARIABLES=15; CASES=200; FORMAT='(15F1.0)';"
      body="ESTIMATE=MML; PARAMETER=2PL; BI=ALL; ITEM1-ITEM7 ON F1; ITEM8-ITEM15 ON F2;"
      ;;
    step_3pl_2f)
      spec="DATA='step_3pl_2f.dat'; VARIABLES=5; CASES=300; FORMAT='(5F1.0)';"
      body="ESTIMATE=MML; PARAMETER=3PL; BI=ALL; ITEM1-ITEM2 ON F1; ITEM3-ITEM5 ON F2;"
      ;;
    steep3pl_* | steep_a3_100)
      spec="DATA='steep_3pl.dat'; VARIABLES=10; CASES=1000; FORMAT='(10F2.0)';"
      body="ESTIMATE=MML; PARAMETER=3PL; BI=ALL;"
      ;;
    two_as_one)
      spec="DATA='two_as_one.dat'; VARIABLES=16; CASES=4000; FORMAT='(16F1.0)';"
      body="ESTIMATE=MML; PARAMETER=2PL; BI=ALL; ITEM1-ITEM8 ON F1; ITEM9-ITEM16 ON F2;"
      ;;
  esac
  printf '%s\n' "/TITLE" "$1 from $3" "/SPECIFICATION" "$spec" "/MODEL" "$body" \
    "/TECHNICAL" "ITER=2000; OPT=$2;"
  case $1 in
    abortion_* | steep3pl_*) IFS=_ read -r _ range points <<<"$1" && echo "Q=($range,$points);" ;;
  esac
  case $1 in
    two_traits) printf '%s\n' "/CONSTRAINTS" "\$1A1=1.0; \$8A2=1.0;" "/VARIANCES" "$3" ;;
    corr_step) printf '%s\n' "/STATISTICS" "/VARIANCES" "$3" ;;
    step_3pl_2f) printf '%s\n' "/STATISTICS" "/CONSTRAINTS" "${3%%; *};" "/VARIANCES" "${3#*; }" ;;
    corr_* | two_as_one) printf '%s\n' "/VARIANCES" "F1,F2=*;" ;;
    lsat_3pl | abortion_* | guttman_steps | science40 | steep3pl_*) ;;
    *) printf '%s\n' "/STATISTICS" "/CONSTRAINTS" "$3" ;;
  esac
  echo "/END"
}
n=0
while IFS='|' read -r key opt statements reference rule; do
  n=$((n + 1))
  name="row$n"
  model "$key" "$opt" "$statements" >"$name.txt"
  run_pellam IN="$name.txt" LEN=8000000
  expect_status 0
  verdict=$(grep -h -E '^  ESTIMATION (CONVERGED|MAY NOT)' "$name.out")
  reason=$(grep -h -A1 '^  SOLVER STOPPED' "$name.out" | tr -s ' \n' ' ')
  note=$(grep -h -A1 '^  NOTE: THE SUBJECT' "$name.out" | tr -s ' \n' ' ')
  # The item that is a step on the grid (the step rules), and the end of
  # the range a correlation is held at (bound).
  step_item=1 end="LOWER END OF ITS RANGE (-0.999)"
  [[ $key == steep_a3_100 ]] && step_item=3
  [[ $key == two_as_one ]] && end="UPPER END OF ITS RANGE (0.999)"
  step_note=$(grep -h "^  NOTE: ITEM $step_item IS A STEP ON THE GRID" "$name.out")
  gentle_note=$(grep -h '^  NOTE: THE SLOPE OF ITEM' "$name.out" | tr -s ' \n' ' ')
  held_note=$(grep -h '^  NOTE: PARAMETER [0-9]*, A LATENT CORRELATION, IS HELD' "$name.out")
  got=$(fit "$name.out")
  [[ -n $reference ]] || reference=$(ref "$key")
  [[ -n $reference && -n $got ]] || fail "$name: no -2 log L or no reference"
  what="$name ($key OPT=$opt $statements): $verdict $reason -2 log L $got, reference $reference"
  case $rule in
    default)
      # (Or the maximum itself, where the end-point test found the way
      # there: corr_step by OPT=1, item 14's slope made gentler.)
      [[ $verdict == *CONVERGED* ]] && near "$got" "$reference" && continue
      [[ $verdict == *"MAY NOT"* && $reason == *"FROM THE DEFAULT STARTS -2 LOG L REACHES"* ]] ||
        fail "$what"
      IFS=';' read -ra each <<<"$statements"
      for st in "${each[@]}"; do
        st=${st# }
        [[ $reason == *"$st;"* ]] || fail "$what: the reason does not name $st;"
        [[ $(grep -oF -- "$st;" <<<"$reason" | wc -l) -eq 1 ]] ||
          fail "$what: the reason names $st; more than once"
      done
      near "$(sed -E 's/.*REACHES ([0-9.]+),.*/\1/' <<<"$reason")" "$reference" ||
        fail "$what: the default starts' point is not the reference"
      ;;
    step)
      [[ $verdict == *CONVERGED* ]] && near "$got" "$reference" || fail "$what"
      [[ $step_note == *"THE LIKELIHOOD MAY HAVE SEVERAL MAXIMA"* ]] ||
        fail "$what: no line names item $step_item as a step on the grid"
      ;;
    stuck)
      [[ $verdict == *"MAY NOT"* && $reason == *"ITEM $step_item IS A STEP ON THE GRID"* &&
        $reason == *"THE LIKELIHOOD HAS SEVERAL MAXIMA"* ]] || fail "$what"
      ;;
    reflect)
      if [[ $verdict == *CONVERGED* ]]; then
        near "$got" "$reference" || fail "$what"
        [[ $note == *"REFLECTED IN IT"* ]] || fail "$what: no line names the reflected maximum"
      else
        [[ $reason == *"REFLECTED IN IT"* ]] || fail "$what"
        near "$(sed -E 's/.*REACHES ([0-9.]+),.*/\1/' <<<"$reason")" "$reference" ||
          fail "$what: the reflected maximum is not the reference"
      fi
      ;;
    max)
      [[ $verdict == *CONVERGED* ]] && near "$got" "$reference" || fail "$what"
      ;;
    maxoff)
      near "$got" "$reference" || fail "$what"
      [[ $verdict == *CONVERGED* || $reason == *"OF ITEM "[1-4]" RUNS OFF"* ]] || fail "$what"
      ;;
    runoff | runnear)
      [[ $verdict == *"MAY NOT"* && $reason =~ "SLOPE OF CATEGORY "[1-3]" OF ITEM "[1-9]+" RUNS OFF" ]] ||
        fail "$what"
      above "$reference" "$got" && fail "$what: below the supremum"
      [[ $rule == runoff ]] || near "$got" "$reference" || fail "$what: not at the supremum"
      ;;
    nodefall)
      [[ $verdict == *"MAY NOT"* &&
        $reason =~ "RUNS OFF: -2 LOG L FALLS BY "[0-9.E+-]+" AS THE ITEM GROWS STEEPER ABOUT THE NODE "[0-9.-]+" BESIDE ITS LOCATION" ]] ||
        fail "$what"
      above "$reference" "$got" && fail "$what: below the maximum"
      ;;
    offlower)
      # MAY NOT, either at or below the reference with the runaway slope
      # named, or short of it with the lower point from the defaults named
      if [[ $verdict == *"MAY NOT"* && $reason =~ "SLOPE OF ITEM "[0-9]+" RUNS OFF" ]]; then
        above "$got" "$reference" && fail "$what: above the reference"
      elif [[ ! ($verdict == *"MAY NOT"* && $reason == *"FROM THE DEFAULT STARTS -2 LOG L REACHES"*) ]]; then
        fail "$what"
      fi
      ;;
    corr)
      near "$got" "$reference" || fail "$what"
      [[ $verdict == *CONVERGED* || $reason =~ PARAMETER\ [0-9]+ ]] ||
        fail "$what: the reason names no parameter"
      ;;
    bound)
      [[ $verdict == *CONVERGED* ]] && near "$got" "$reference" || fail "$what"
      [[ $held_note == *"AT THE $end, WHERE THE LIKELIHOOD RISES BEYOND IT"* ]] ||
        fail "$what: no line names the correlation held at its bound"
      ;;
    inside)
      [[ $verdict == *CONVERGED* && -z $held_note ]] && near "$got" "$reference" || fail "$what"
      ;;
    gentle)
      if [[ $verdict == *CONVERGED* ]]; then
        near "$got" "$reference" || fail "$what"
        # (No line where the end-point test found the item's gentler slope
        # itself and the estimator went on from there: OPT=3 from
        # $15B1=30*;, whose slope 15 made item 15 a step.)
        [[ $gentle_note == *"A STEP ON THE GRID"* || $key$opt == 3pl3 ]] ||
          fail "$what: no line names the step item"
      else
        [[ $reason == *"A STEP ON THE GRID: FROM THE ITEM MADE GENTLE"* ]] || fail "$what"
        near "$(sed -E 's/.*REACHES ([0-9.]+),.*/\1/' <<<"$reason")" "$reference" ||
          fail "$what: the point from the gentle item is not the reference"
      fi
      ;;
  esac
done <<'ROWS'
3pl|1|$1-15B1=-20*;||max
3pl|2|$1-15B1=-20*;||max
3pl|7|$1-15B1=-20*;||max
3pl|1|$1-15B1=20*;||default
3pl|1|$1B1=-30*;||max
3pl|7|$1B1=-30*;||max
3pl|1|$15B1=30*;||gentle
3pl|2|$15B1=30*;||max
3pl|3|$15B1=30*;||gentle
3pl|7|$15B1=30*;||max
3pl|3|$1B1=-30*;||max
2pl_a1_20|1|$1A1=20;||step
2pl_a1_20|2|$1A1=20;||step
2pl_a1_20|3|$1A1=20;||step
2pl_a1_20|7|$1A1=20;||step
2pl_a1_20|1; ITER=20|$1A1=20;||stuck
2pl_a1_100|1|$1A1=100;||step
2pl_a1_100|2|$1A1=100;||step
2pl_a1_100|3|$1A1=100;||step
2pl_a1_100|7|$1A1=100;||step
graded_a1_100|1|$1A1=100;||step
graded_a1_100|2|$1A1=100;||step
graded_a1_100|3|$1A1=100;||step
graded_a1_100|7|$1A1=100;||step
gpcm_a1_20|1|$1A1=20;||step
gpcm_a1_20|2|$1A1=20;||step
gpcm_a1_20|3|$1A1=20;||step
gpcm_a1_20|7|$1A1=20;||step
2pl_sc|1|||reflect
2pl_sc|2|||reflect
2pl_sc|3|||reflect
2pl_sc|7|||reflect
two_traits|1|F1,F2=-0.9*;|15286.137|default
two_traits|3|F1=1*; F2=1*; F1,F2=-0.9*;|15256.886|default
corr_step|1|F1,F2=-0.9*;|2863.477|default
corr_step|7|F1,F2=-0.9*;|2863.477|default
step_3pl_2f|2|$3-4A2=-1*; F1,F2=0*;|1309.796|offlower
lsat_3pl|1|||max
lsat_3pl|2|||max
lsat_3pl|3|||max
lsat_3pl|7|||max
graded_2f|1|$1-8B1=30*;||gentle
graded_2f|3|$1-8B1=30*;||gentle
abortion_3_6|1|||max
abortion_3_6|2|||max
abortion_3_6|3|||max
abortion_3_6|7|||max
abortion_3_9|1|||maxoff
abortion_3_9|2|||maxoff
abortion_3_9|3|||maxoff
abortion_3_9|7|||maxoff
abortion_3_12|1|||max
abortion_3_12|2|||max
abortion_3_12|3|||max
abortion_3_12|7|||max
abortion_4_6|1|||max
abortion_4_6|2|||max
abortion_4_6|3|||max
abortion_4_6|7|||max
abortion_4_8|1|||max
abortion_4_8|2|||max
abortion_4_8|3|||max
abortion_4_8|7|||max
abortion_4_9|1|||maxoff
abortion_4_9|2|||maxoff
abortion_4_9|3|||maxoff
abortion_4_9|7|||maxoff
abortion_4_12|1|||max
abortion_4_12|2|||max
abortion_4_12|3|||max
abortion_4_12|7|||max
guttman_steps|1|||runoff
guttman_steps|2|||runoff
guttman_steps|3|||runoff
guttman_steps|7|||runoff
science40|1|||runnear
science40|2|||runnear
science40|3|||runnear
science40|7|||runnear
corr_neg|1|||corr
corr_neg|2|||corr
corr_neg|3|||corr
corr_neg|7|||corr
corr_pos|1|||corr
corr_pos|2|||corr
corr_pos|3|||corr
corr_pos|7|||corr
corr_bound|1|||bound
corr_bound|2|||bound
corr_bound|3|||bound
corr_bound|7|||bound
corr_inside|1|||inside
corr_inside|2|||inside
corr_inside|3|||inside
corr_inside|7|||inside
steep3pl_6_61|1|||maxoff
steep3pl_6_61|2|||maxoff
steep_a3_100|1; ITER=3000|$3A1=100;||step
steep_a3_100|1; ITER=500|$3A1=100;||stuck
two_as_one|1|||bound
two_as_one|3|||bound
steep3pl_4_15|1||11744.441|nodefall
ROWS
