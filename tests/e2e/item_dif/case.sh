# The item DIF table (TEST=SI): one slope per item across groups, intercepts
# per group, group 2's SD free and its mean at 0. Group 2 (0.5 higher on the
# trait) is linked to group 1's scale on the other items (model.txt) or on
# the anchors ITEM1, ITEM3, ITEM4, ITEM6 (anchored.txt), so the group
# difference is no item's DIF. The table's locations, standard errors,
# adjusted locations, DIF and SIB agree with the maximum of the same
# likelihood found in R (tests/gen/diagnostics_difitem_ref.R), and SIB
# squared flags (above 6.63, the 0.01 point of chi-square(1)) the items that
# the Mantel-Haenszel, Lord (difR) and likelihood-ratio (mirt) tests flag.
ref=$CASE_DIR/../../data/diagnostics/difitem_ref.txt
tail -n 19 "$ref" | head -n 6 > others.txt
tail -n 13 "$ref" | head -n 6 > anchors.txt
tail -n 7 "$ref" | head -n 1 > link.txt
tail -n 6 "$ref" > peers.txt
for model in model anchored; do
  run_pellam IN=$model.txt LEN=4000000
  expect_status 0
  expect_line " End of Estimation using General Optimizer"
  expect_file_line $model.out "   ITEM DIF ANALYSIS"
  expect_file_line $model.out "   Standard errors are in parentheses"
  ! grep -q "MAY NOT BE POSITIVE DEFINITE" $model.out || fail "the Hessian was not positive definite"
  n=0
  for k in 1 2 3 4 5 6; do
    got=$(grep -E "^   ITEM$k " $model.out | head -n 1 | tr '()' '  ' | awk '{ $1 = ""; print }')
    [[ -n $got ]] || fail "no table line of ITEM$k"
    want=$(sed -n "${k}p" others.txt)
    # Without anchors all eight columns; with them the linked columns.
    [[ $model == anchored ]] &&
      want=$(echo "$want" | awk '{ printf "%s %s %s %s %s", $1, $2, $3, $4, $5 }')" $(sed -n "${k}p" anchors.txt)"
    # LOC and ADJ within 0.005, standard errors within 0.006, DIF within
    # 0.01, SIB within 5%.
    awk -v g="$got" -v w="$want" 'BEGIN {
      split(g, a, " "); split(w, b, " ")
      tol[1] = 0.005; tol[2] = 0.006; tol[3] = 0.005; tol[4] = 0.006
      tol[5] = 0.005; tol[6] = 0.005; tol[7] = 0.01; tol[8] = 0.05 * b[8] + 0.01
      for (i = 1; i <= 8; i++) if ((a[i] - b[i])^2 > tol[i]^2) { print i, a[i], b[i]; exit 1 }
    }' || fail "$model ITEM$k: '$got', R '$want'"
    # Flagged here exactly when every peer flags it.
    awk -v g="$got" -v p="$(sed -n "${k}p" peers.txt)" 'BEGIN {
      split(g, a, " "); split(p, b, " ")
      here = a[8]^2 > 6.635; peers = b[1] > 6.635 && b[2] > 6.635 && b[3] > 6.635
      none = b[1] < 6.635 && b[2] < 6.635 && b[3] < 6.635
      exit !(here ? peers : none) }' || fail "$model ITEM$k: SIB ${got##* }, peers $(sed -n "${k}p" peers.txt)"
    n=$((n + 1))
  done
  [[ $n -eq 6 ]] || fail "$n items compared"
done
# The anchors' link: group 2's mean and SD on group 1's scale.
line=$(grep "GROUP  2 ON THE SCALE OF GROUP 1 BY THE ANCHOR ITEMS" anchored.out) || fail "no link line"
awk -v l="$line" -v w="$(cat link.txt)" 'BEGIN { n = split(l, a, /[ ,]+/); split(w, b, " ")
  exit !((a[n - 2] - b[1])^2 < 0.005^2 && (a[n] - b[2])^2 < 0.005^2) }' || fail "link: $line, R $(cat link.txt)"
expect_file_line model.out "   GROUP  2 ON THE SCALE OF GROUP 1 BY ALL ITEMS BUT THE ONE IN THE ROW"
# Without PARAMETER the binary items are 2PL items all the same (a slope
# per item): the slopes are shared by the groups and the fit, its
# parameters and the table are those of model.txt.
sed 's/ PARAMETER=2PL;//' model.txt >default.txt
run_pellam IN=default.txt LEN=4000000
expect_status 0
[[ "$(listing_m2ll default.out)" == "$(listing_m2ll model.out)" ]] ||
  fail "-2 log L $(listing_m2ll default.out), with PARAMETER=2PL $(listing_m2ll model.out)"
table() { sed -n '/NUMBER OF FREE PARAMETERS/p; /ITEM DIF ANALYSIS/,/Standard errors/p' "$1"; }
[[ "$(table default.out)" == "$(table model.out)" ]] || fail "the DIF table differs without PARAMETER=2PL"
