# Graded items whose intercepts CONSTRAINTS fix among free ones: item 2's
# three middle intercepts between its fixed first and last ones, item 3's
# free ones on both sides of its fixed second one (k6.dat, four items of six
# categories). A free intercept started on the wrong side of a fixed one
# (B_1 at -0.2 below a fixed B_2 of 1.0), and the estimators kept a free
# one in order only against the one before it: the run ended "The data
# have no likelihood at the estimates" (status 2). Now every estimator
# starts them between the fixed ones and keeps them there, and ends
# CONVERGED at the maximum of an independent maximisation in R
# (tests/gen/graded_fixed_thresholds_ref.R): -2 log L within 0.01, every
# intercept and slope within 0.005 (EM stops by its own rule, CONV). Fixed
# intercepts that leave no room between them are refused under the
# statement, naming the item, and so is an equality of two intercepts of
# one item, and equalities across items whose order no values meet.
REF=$CASE_DIR/../../data/estimation/graded_fixed_thresholds_ref.txt
ref() { awk -v k="$1" '$1 == k { print $2 }' "$REF"; }
near() { awk -v a="$1" -v b="$2" -v t="$3" 'BEGIN { exit !(a - b <= t && b - a <= t) }'; }
model() {
  printf '%s\n' "/TITLE" "graded items with fixed intercepts" "/SPECIFICATION" \
    "DATA='k6.dat'; VARIABLES=4; CASES=800; FORMAT='(4F1.0)';" "/MODEL" "ESTIMATE=MML;" \
    "GR=ITEM1-ITEM4;" "/CONSTRAINTS" "$2" "/TECHNICAL" "ITER=1000; D=6; $3" "Q=(4,15);" "/END" >"$1.txt"
}
for opt in "OPT=1;" "OPT=2;" "OPT=3;" "OPT=7;"; do
  name="k6_${opt//[=;]/}"
  model "$name" "\$2B1=2.2; \$2B5=-2.0; \$3B2=1.0;" "$opt"
  run_pellam IN="$name.txt" LEN=8000000
  expect_status 0
  grep -q '^  ESTIMATION CONVERGED AT' "$name.out" ||
    fail "$name: $(grep -h -E 'ESTIMATION|SOLVER STOPPED' "$name.out")"
  got=$(awk '/-2 LOG LIKELIHOOD FUNCTION/ { v = $NF } END { print v }' "$name.out")
  near "$got" "$(ref m2ll)" 0.01 || fail "$name: -2 log L $got against $(ref m2ll)"
  table=$(grep -A5 'LOGISTIC METRIC' "$name.out" | awk '$3 == "GRM"')
  for j in 1 2 3 4; do
    read -r -a v <<<"$(awk -v j="$j" '$1 == j { print $4, $5, $6, $7, $8, $9 }' <<<"$table")"
    [[ ${#v[@]} -eq 6 ]] || fail "$name: no row of item $j"
    for k in 1 2 3 4 5; do
      near "${v[k - 1]}" "$(ref "B${j}_$k")" 0.005 || fail "$name: item $j B_$k ${v[k - 1]} against $(ref "B${j}_$k")"
    done
    near "${v[5]}" "$(ref "a$j")" 0.005 || fail "$name: item $j a_1 ${v[5]} against $(ref "a$j")"
  done
done

# Fixed intercepts that leave no room for the free one between them (0.01
# a step), and an equality of two intercepts of one item.
model noroom "\$2B2=0.5; \$2B4=0.49;" ""
run_pellam IN=noroom.txt LEN=8000000
expect_status 2
grep -qF "ITEM2 B4 (0.49000) IS NOT AT LEAST 0.02 BELOW B2 (0.50000): A GRADED ITEM'S INTERCEPTS FALL" \
  noroom.out || fail "noroom: $(grep -A1 ERROR noroom.out)"
grep -qF 'CONSTRAINTS SECTION, RECORD' noroom.out || fail "noroom: the statement is not named"
model same "\$3B3=\$3B4;" ""
run_pellam IN=same.txt LEN=8000000
expect_status 2
grep -qF "ITEM3 B4 IS MADE EQUAL TO B3: A GRADED ITEM'S INTERCEPTS FALL" same.out ||
  fail "same: $(grep -A1 ERROR same.out)"
# Equalities across items that ask the shared intercepts to fall in a
# circle (item 1's B1 above its B3 = item 2's B1, above item 2's B3 =
# item 1's B1): refused under the last of them, where the run used to end
# with no likelihood at its estimates (status 2).
model circle "\$1B1=\$2B3; \$2B1=\$1B3;" ""
run_pellam IN=circle.txt LEN=8000000
expect_status 2
grep -qF "ITEM1 B3 IS MADE EQUAL TO INTERCEPTS THAT MUST LIE BOTH ABOVE AND BELOW IT" circle.out ||
  fail "circle: $(grep -A1 ERROR circle.out)"
grep -qF 'RECORD    9: $2B1=$1B3;' circle.out || fail "circle: the statement is not named"
