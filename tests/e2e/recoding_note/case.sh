# The recoding notes name the codes the item statistics then use: the
# cavalini items (mokken, codes 0 to 3) read as 1 to 4, a two-code item
# (2, 3) as 0 and 1; the listed means and SDs are those of the codes the
# notes name (tests/gen/e2e_recoding_note.R).
run_pellam IN=caval.txt LEN=1000000
expect_status 0
expect_complete_listing caval.out
for j in 1 2 3 4; do
  expect_file_line caval.out "  ITEM   $j ITEM$j      RESPONSE  0 1 2 3 HAVE BEEN CONVERTED TO 1 2 3 4"
done
expect_file_line caval.out "  ITEM   5 ITEM5      RESPONSE  2 3 HAVE BEEN CONVERTED TO 0 1"
awk 'NR == FNR { if ($0 !~ /^#/) { m[$1] = $2; s[$1] = $3 }; next }
  /ITEM UNIVARIATE STATISTICS/ { on = 1; next }
  on && $2 ~ /^ITEM[1-5]$/ { j = $1; n++
    dm = $3 - m[j]; ds = $4 - s[j]; if (dm < 0) dm = -dm; if (ds < 0) ds = -ds
    if (dm > 0.00005 + 1e-9 || ds > 0.00005 + 1e-9) { printf "item %d: %s %s, codes of the note %s %s\n", j, $3, $4, m[j], s[j]; bad = 1 } }
  END { if (n != 5) { print n " item lines"; bad = 1 }; exit bad }' ref.txt caval.out >diff.txt ||
  fail "$(cat diff.txt)"
