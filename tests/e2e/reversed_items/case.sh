# Reverse-keyed items (negative slopes) keep the sign of their difficulty
# b = -B/a, the trait level where the curve (a graded item's boundary k)
# crosses 1/2, in every output that gives it: the listing's difficulty
# table, the saved parameter file (b = beta/a), the plot file's text copy,
# and the DIF run's group tables and item DIF table (whose location is the
# mean of the item's b). Seven items of mokken's DS14, items 1 and 3 reverse
# keyed, as 2PL (scored 1 from 2 up) and graded items; the figures are
# mirt's coef(..., IRTpars = TRUE) (tests/gen/e2e_reversed_items_mirt.R):
# on the program's grid within 0.002; the DIF runs' groups within 0.03, for
# mirt weights group 2's nodes where the program moves them.
ref=$CASE_DIR/../../data/output/reversed_items_mirt.txt
# mirt FIT ITEM: that item's line "a b_1 .. b_K-1".
mirt() { awk -v f="$1" -v j="$2" '$1 == f && $2 == j { $1 = $2 = ""; print }' "$ref"; }
# near GOT WANT TOL: every figure of GOT within TOL of WANT's.
near() {
  awk -v g="$1" -v w="$2" -v t="$3" 'BEGIN { n = split(g, a, " "); m = split(w, b, " ")
    if (n != m || n == 0) exit 1
    for (i = 1; i <= n; i++) if ((a[i] - b[i])^2 > t^2) exit 1 }'
}
# b_table LISTING G: group G's difficulty table (after its heading with
# b_1), one line per item: "a b_1 .. b_K-1".
b_table() {
  awk -v g="$2" '/ITEM  NAMES +TYPE +b_1/ { n++; on = n == g; next }
    on && NF == 0 { on = 0 }
    on { k = NF - 5; s = $(NF - 1); for (i = 4; i < 4 + k; i++) s = s " " $i; print s }' "$1"
}
for fit in 2pl graded; do
  run_pellam IN=$fit.txt LEN=4000000
  expect_status 0
  grep -q "ESTIMATION CONVERGED" $fit.out || fail "$fit: no CONVERGED line"
  expect_file_line $fit.out "          Note: b = -B/a"
  b_table $fit.out 1 >listed.txt
  [[ $(wc -l <listed.txt) -eq 7 ]] || fail "$fit: difficulty table '$(cat listed.txt)'"
  # The saved parameter file: type, categories, beta_1 .. beta_K-1, a.
  awk 'NR > 3 && NF >= 4 && $1 != 0 { s = $NF; for (i = 3; i < NF; i++) s = s " " $i / $NF; print s }' \
    p$fit.zuv >saved.txt
  # The plot file's copy: ALPHA1, BETA1 .. BETA4.
  awk -F, 'NR > 1 { s = $1; for (i = 2; i <= NF; i++) s = s " " $i; print s }' c$fit.dat >plot.txt
  for j in 1 2 3 4 5 6 7; do
    want=$(mirt $fit $j)
    for out in listed saved plot; do
      got=$(sed -n "${j}p" $out.txt)
      near "$got" "$want" 0.002 || fail "$fit ITEM$j $out: '$got', mirt '$want'"
    done
  done
done
for fit in dif2pl difgraded; do
  run_pellam IN=$fit.txt LEN=4000000
  expect_status 0
  expect_file_line $fit.out "   ITEM DIF ANALYSIS"
  for g in 1 2; do
    b_table $fit.out $g >g$g.txt
    [[ $(wc -l <g$g.txt) -eq 7 ]] || fail "$fit group $g: difficulty table '$(cat g$g.txt)'"
  done
  for j in 1 2 3 4 5 6 7; do
    # The DIF table's row: the location in groups 1 and 2, the mean of the
    # item's b in that group's table.
    row=$(grep -E "^   ITEM$j " $fit.out | tail -n 1 | tr '()' '  ')
    for g in 1 2; do
      got=$(sed -n "${j}p" g$g.txt)
      want=$(mirt $fit.g$g $j)
      near "$got" "$want" 0.03 || fail "$fit group $g ITEM$j: '$got', mirt '$want'"
      loc=$(echo "$row" | awk -v g=$g '{ print $(2 * g) }')
      mean=$(echo "$got" | awk '{ s = 0; for (i = 2; i <= NF; i++) s += $i; print s / (NF - 1) }')
      near "$loc" "$mean" 0.003 || fail "$fit ITEM$j: DIF location $loc in group $g, its b $mean"
    done
  done
done
