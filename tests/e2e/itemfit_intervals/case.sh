# Item fit over ten ability intervals after a scored 2PL run: Yen's Q1,
# Bock's chi-square and the McKinley-Mills G² fill the item-fit table for
# every item; 19 cases are too few (window line from each fit, zeros); a
# run scored by MC has no trait estimates, so the three columns stay 0
# while the summed-score fit, which needs none, is computed.
# fit_columns FILE FIRST LAST: the columns FIRST..LAST of the item-fit rows
# (1 item, 2 label, 3 DFS, 4 YENQ1, 5 BOCK, 6 McKINLEY, 7 DF, 8 S-X^2, 9 P,
# 10 S-G^2, 11 P).
fit_columns() {
  awk -v a="$2" -v b="$3" '/^  ITEM FITS/ { on = 1; next }
    on && $1 ~ /^[0-9]+$/ && NF == 11 { s = ""; for (i = a; i <= b; i++) s = s " " $i; print s; n++ }
    on && NF == 0 && n { exit }' "$1"
}

run_pellam IN=fit.txt LEN=4000000
expect_status 0
expect_no_output "Item Fit"
[[ $(fit_columns fit.out 1 1 | wc -l) -eq 10 ]] || fail "not ten item-fit rows"
fit_columns fit.out 4 6 | awk '$1 <= 0 || $2 <= 0 || $3 <= 0 { exit 1 }' ||
  fail "an interval fit not computed: $(fit_columns fit.out 1 6)"

run_pellam IN=few.txt LEN=4000000
expect_status 0
[[ $(grep -cxF " Too few Latent Traint! Item Fit Procedure Skipped!" .stdout) -eq 3 ]] ||
  fail "not one window line from each interval fit"
[[ $(fit_columns few.out 4 6 | sort -u) == " 0.00 0.00 0.00" ]] ||
  fail "interval fits of 19 cases: $(fit_columns few.out 1 6)"

run_pellam IN=mc.txt LEN=4000000
expect_status 0
expect_no_output "Item Fit"
[[ $(fit_columns mc.out 1 1 | wc -l) -eq 10 ]] || fail "not ten item-fit rows"
[[ $(fit_columns mc.out 4 6 | sort -u) == " 0.00 0.00 0.00" ]] ||
  fail "interval fits of an MC run: $(fit_columns mc.out 1 6)"
fit_columns mc.out 8 10 | awk '$1 <= 0 || $3 <= 0 { exit 1 }' ||
  fail "summed-score fit of an MC run not computed: $(fit_columns mc.out 1 11)"
