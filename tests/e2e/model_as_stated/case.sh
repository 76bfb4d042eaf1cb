# The model the run fits is the one the model file states.
#
# Rating scale items on two traits (items 1-3 on F1, 4-6 on F2, cb6.dat:
# six items of codes 0-4): each item's predictor takes the trait its factor
# list names, and a rating scale item has no slope. Before, every item took
# theta1 + theta2, and every item had a free slope that never moved (listed
# 0.200, counted, saved, and with no standard error anywhere as the
# Hessian could not be inverted). Now the free parameters are the three
# shared thresholds, six locations and the traits' variances and
# covariance; the listing's -2 log L is the stated model's at the saved
# estimates, computed in base R from the documented formula (stated.R), and
# its gradient there is near 0. Two groups count the same per group.
#
# An equality naming a slope the factor lists fix at 0 keeps it fixed
# (math.dat: 13 binary items, 1-7 on F1, 8-13 on F2; column 14 the group):
# `$1A2=$2A2;` changes nothing (26 free parameters, -2 log L of the run
# without it); `$1A2=$8A2;` fixes item 8's slope on F2 at 0 as well, with
# the listing's note; `GX$XA1; GX$XA2; GX$XB1;` in two groups is the model
# of `GX$1-7A1; GX$8-13A2; GX$XB1;`. Before, each such equality freed the
# fixed slopes as one new parameter.
fit() { awk '/-2 LOG LIKELIHOOD FUNCTION/ { v = $NF } END { print v }' "$1"; }
converged() { grep -q "^  ESTIMATION CONVERGED AT" "$1" || fail "$1: $(grep -h -E "ESTIMATION|SOLVER STOPPED" "$1")"; }
count() { awk '/NUMBER OF FREE PARAMETERS/ { print $NF; exit }' "$1"; }
near() { awk -v a="$1" -v b="$2" -v t="$3" 'BEGIN { exit !(a - b <= t && b - a <= t) }'; }
awk '{ print $0 (NR % 2) + 1 }' cb6.dat >cb7.dat

# name|data columns|group statement|VARIANCES section|free parameters
while IFS='|' read -r name data vars group variances want; do
  {
    printf '%s\n' "/TITLE" "rating scale items on two traits" "/SPECIFICATION" \
      "DATA='$data'; VARIABLES=$vars; CASES=2233; FORMAT='(${vars}F1.0)';" \
      "USE=ITEM1-ITEM$vars; $group" "/MODEL" "ESTIMATE=MML;" "RS=ITEM1-ITEM6;" \
      "ITEM1-ITEM3 ON F1;" "ITEM4-ITEM6 ON F2;"
    [[ -n $variances ]] && printf '%s\n' "/VARIANCES" "$variances"
    printf '%s\n' "/TECHNICAL" "ITER=1000; SE=YES;" "/SAVE" \
      "FILE='$name.par'; CONTENT=PARA; TYPE=TEXT;" "/END"
  } >"$name.txt"
  run_pellam IN="$name.txt" LEN=8000000
  expect_status 0
  converged "$name.out"
  [[ $(count "$name.out") == "$want" ]] ||
    fail "$name: $(count "$name.out") free parameters, $want expected"
  slopes=$(awk '$2 ~ /^ITEM[1-6]$/ && $3 == "RSM" { print $8, $9 }' "$name.out" | sort -u)
  [[ $slopes == "- -" ]] || fail "$name: the items' slope columns hold '$slopes'"
  saved=$(sed -n 4,9p "$name.par" | awk '{ print $7, $8 }' | sort -u)
  [[ $saved == "NA NA" ]] || fail "$name: the saved slopes are '$saved'"
  ! grep -q 'THE HESSIAN COULD NOT BE INVERTED' "$name.out" || fail "$name: no standard errors"
  [[ $(awk '$1 == "s.e." && $2 != "-"' "$name.out" | wc -l) -ge 1 ]] ||
    fail "$name: no standard error is listed"
done <<'CASES'
one_group|cb6.dat|6||F1=*; F2=*; F1,F2=*;|12
two_groups|cb7.dat|7|GROUP=ITEM7;||18
CASES

if command -v Rscript >/dev/null; then
  Rscript --vanilla "$CASE_DIR/stated.R" cb6.dat one_group.par one_group.out >r.txt 2>r.log ||
    fail "stated.R: $(tail -n 3 r.log)"
  r=$(awk '$1 == "m2ll" { print $2 }' r.txt)
  near "$(fit one_group.out)" "$r" 0.02 ||
    fail "one_group: -2 log L $(fit one_group.out), the stated model's $r"
  g=$(awk '$1 == "grad" { print $2 }' r.txt)
  awk -v g="$g" 'BEGIN { exit !(g < 2) }' || fail "one_group: the stated model's gradient $g"
else
  echo "Rscript not found: the stated model's likelihood is not computed"
fi

# name|group statement|constraints|free parameters|same -2 log L as
while IFS='|' read -r name group constraints want same; do
  {
    printf '%s\n' "/TITLE" "2PL on two traits: $constraints" "/SPECIFICATION" \
      "DATA='math.dat'; VARIABLES=14; CASES=729; FORMAT='(14F1.0)';" \
      "USE=ITEM1-ITEM14; $group" "/MODEL" "ESTIMATE=MML; PARAMETER=2PL;" "BI=ITEM1-ITEM13;" \
      "ITEM1-ITEM7 ON F1;" "ITEM8-ITEM13 ON F2;"
    [[ -n $constraints ]] && printf '%s\n' "/CONSTRAINTS" "$constraints"
    printf '%s\n' "/TECHNICAL" "ITER=1000;" "/END"
  } >"$name.txt"
  run_pellam IN="$name.txt" LEN=8000000
  expect_status 0
  converged "$name.out"
  [[ $(count "$name.out") == "$want" ]] ||
    fail "$name: $(count "$name.out") free parameters, $want expected"
  a2=$(sed -n '/PATTERN MATRIX/,/MODEL OPTIONS/p' "$name.out" | awk '$1 == "ITEM1" { print $NF }' |
    sort -u)
  [[ $a2 == 0 ]] || fail "$name: ITEM1's slope on F2 has the code '$a2'"
  [[ -z $same ]] || near "$(fit "$name.out")" "$(fit "$same.out")" 0.01 ||
    fail "$name: -2 log L $(fit "$name.out"), the same model without the equality $(fit "$same.out")"
done <<'CASES'
plain|||26|
fixed_pair||$1A2=$2A2;|26|plain
free_to_fixed||$1A2=$8A2;|25|
groups_stated|GROUP=ITEM14;|GX$1-7A1; GX$8-13A2; GX$XB1;|28|
groups_every|GROUP=ITEM14;|GX$XA1; GX$XA2; GX$XB1;|28|groups_stated
CASES
expect_file_line free_to_fixed.out \
  "  NOTE: CONSTRAINT   1 MAKES PARAMETERS EQUAL TO A FIXED ONE: ALL ARE FIXED AT 0.0000"
a8=$(sed -n '/PATTERN MATRIX/,/MODEL OPTIONS/p' free_to_fixed.out | awk '$1 == "ITEM8" { print $NF }')
[[ $a8 == 0 ]] || fail "free_to_fixed: ITEM8's slope on F2 has the code '$a8'"
