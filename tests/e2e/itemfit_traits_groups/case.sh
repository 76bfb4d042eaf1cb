# The summed-score item fit over one and two traits in one and two groups
# (MathExam14W, 2PL, items equal in both groups): every item's S-X^2 and DF
# in every group equal those of an independent computation at the run's own
# estimates (sx2_ref.txt, tests/gen/itemfit_traits_groups_mirt.R: the
# Lord-Wingersky recursion in base R on each group's grid, and mirt's
# unpooled tables where that script had mirt). Two traits in two groups are
# computed as the others are, with no window line.
for run in t1g1 t1g2 t2g1 t2g2; do
  run_pellam IN=$run.txt LEN=8000000
  expect_status 0
  expect_no_output "Thissen's Item Fit"
  awk -v run=$run '/^  ITEM FITS/ { on = 1; g = 1; next }
       on && /^  GROUP  2:/ { g = 2; next }
       on && $1 ~ /^[0-9]+$/ && NF == 11 { print run, g, $1, $7, $8; n++; next }
       on && NF == 0 && n { exit }' $run.out >>fits.txt
done
[[ $(wc -l <fits.txt) -eq 78 ]] || fail "not 78 item-fit rows (13 items x 6 groups): $(wc -l <fits.txt)"
awk 'FNR == NR { if ($1 !~ /^#/) { m[$1, $2, $3] = $4; r[$1, $2, $3] = $6; df[$1, $2, $3] = $7 }; next }
  function off(got, want) { return want != "NA" && (got - want > 0.05 || want - got > 0.05) }
  { k = $1 SUBSEP $2 SUBSEP $3
    if (!(k in r) || $4 != df[k] || off($5, r[k]) || off($5, m[k])) {
      print $0 " ref " df[k], r[k], m[k]; bad = 1 } }
  END { exit bad }' sx2_ref.txt fits.txt >diff.txt ||
  fail "S-X^2 differs from the reference (run group item DF S-X^2): $(head -5 diff.txt)"
