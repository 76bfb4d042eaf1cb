# The verdict from every start the statements allow, by every estimator,
# against the maximum an independent maximisation finds (base R on the
# program's grid, several starts, tests/gen/start_verdicts_ref.R):
#  - intercept starts that put a 3PL item's curve on its asymptote, where
#    the gradient is all but 0 and no estimator moves (CONVERGED at
#    17251.390 before, where the maximum is 15253.618), and one that leads
#    L-BFGS-B to a worse point where a slope grows (said to run off
#    before): now MAY NOT, naming the better -2 log L from the default
#    starts and the start statements;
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
# A row: the model, OPT, the start statements, the reference and the rule:
#   default  MAY NOT with the default starts' reason, naming the start
#            statements and, within 0.01, the reference;
#   step     CONVERGED within 0.01 of the reference, with the line that
#            names item 1 as a step on the grid (never a slope that runs
#            off);
#   stuck    MAY NOT naming item 1 as a step on the grid whose likelihood
#            has several maxima, where the run has no iteration left to
#            go on to the better one (OPT then also sets ITER to the
#            iterations of the first end point);
#   reflect  CONVERGED at the reference, or MAY NOT naming the reflected
#            maximum at it.
# Every row fails on the program before these rules.
# shellcheck source=../examples.sh
source "$CASE_DIR/../examples.sh"
cp "$EXAMPLES/example.dat" "$EXAMPLES/covariate.dat" "$EXAMPLES/graded.dat" . ||
  fail "no example data"
REF=$CASE_DIR/../../data/estimation/start_verdicts_ref.txt
MIRT=$CASE_DIR/../../data/estimation/step_maxima_mirt.txt
ref() { awk -v k="$1" '$1 == k { print $2 }' "$REF" "$MIRT"; }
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
  esac
  printf '%s\n' "/TITLE" "$1 from $3" "/SPECIFICATION" "$spec" "/MODEL" "$body" \
    "/TECHNICAL" "ITER=2000; OPT=$2;"
  case $1 in
    two_traits) printf '%s\n' "/CONSTRAINTS" "\$1A1=1.0; \$8A2=1.0;" "/VARIANCES" "$3" ;;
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
  step_note=$(grep -h '^  NOTE: ITEM 1 IS A STEP ON THE GRID' "$name.out")
  got=$(fit "$name.out")
  [[ -n $reference ]] || reference=$(ref "$key")
  [[ -n $reference && -n $got ]] || fail "$name: no -2 log L or no reference"
  what="$name ($key OPT=$opt $statements): $verdict $reason -2 log L $got, reference $reference"
  case $rule in
    default)
      [[ $verdict == *"MAY NOT"* && $reason == *"FROM THE DEFAULT STARTS -2 LOG L REACHES"* ]] ||
        fail "$what"
      IFS=';' read -ra each <<<"$statements"
      for st in "${each[@]}"; do
        st=${st# }
        [[ $reason == *"$st;"* ]] || fail "$what: the reason does not name $st;"
      done
      near "$(sed -E 's/.*REACHES ([0-9.]+),.*/\1/' <<<"$reason")" "$reference" ||
        fail "$what: the default starts' point is not the reference"
      ;;
    step)
      [[ $verdict == *CONVERGED* ]] && near "$got" "$reference" || fail "$what"
      [[ $step_note == *"THE LIKELIHOOD MAY HAVE SEVERAL MAXIMA"* ]] ||
        fail "$what: no line names item 1 as a step on the grid"
      ;;
    stuck)
      [[ $verdict == *"MAY NOT"* && $reason == *"ITEM 1 IS A STEP ON THE GRID"* &&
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
  esac
done <<'ROWS'
3pl|1|$1-15B1=-20*;||default
3pl|2|$1-15B1=-20*;||default
3pl|7|$1-15B1=-20*;||default
3pl|1|$1-15B1=20*;||default
3pl|1|$1B1=-30*;||default
3pl|7|$1B1=-30*;||default
3pl|1|$15B1=30*;||default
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
ROWS
