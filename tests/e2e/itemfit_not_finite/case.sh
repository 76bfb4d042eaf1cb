# Item fit at given parameters under which item 3 is all but never answered
# right (difficulty 1000, PF=): its right answers, and the summed scores
# they enter, have expected proportions too small for double precision, so
# Yen's Q1, Bock's chi-square, S-X^2 and S-G^2 have no finite value. Each
# such cell and its p-value is a dash, with the line that says why, in the
# listing and the outcome report alike (the listing printed `Infinity`,
# the report `-`, neither said why, and S-G^2 left those cells out); every
# finite cell keeps its number.
cp "$CASE_DIR/../given_parameters_save/files/lsat6.dat" . || fail "the LSAT6 data"
run_pellam IN=m.txt LEN=8000000
expect_status 0
grep -n 'Infinity\|NaN\|\*\*' m.out m.html && fail "a non-finite or overflowing cell"
rows=$(awk '/^  ITEM FITS/ { on = 1; next } on && /^ +[0-9]+  ITEM/ { print } on && NF == 0 && n++ { exit }' m.out)
[[ $(printf '%s\n' "$rows" | wc -l) -eq 5 ]] || fail "not five item-fit rows: $rows"
# Item 3: Q1 and Bock dashes, McKinley-Mills (a G^2 of guarded
# probabilities) a number; every S-X^2 and S-G^2 a dash with its p-value.
printf '%s\n' "$rows" | awk 'NF != 11 { exit 1 }
  { if ($8 != "-" || $9 != "-" || $10 != "-" || $11 != "-") exit 1
    if ($1 == 3 && ($4 != "-" || $5 != "-" || $6 !~ /^[0-9.]+$/)) exit 1
    if ($1 != 3 && ($4 !~ /^[0-9.]+$/ || $5 !~ /^[0-9.]+$/)) exit 1 }' ||
  fail "item-fit rows: $rows"
line1="  -: NOT A FINITE NUMBER: AN OBSERVED RESPONSE HAS AN EXPECTED PROPORTION TOO SMALL FOR DOUBLE"
line2="     PRECISION (PARAMETERS THAT ALL BUT RULE IT OUT); THE STATISTIC AND ITS P-VALUE ARE NOT GIVEN"
expect_file_line m.out "$line1"
expect_file_line m.out "$line2"
grep -qF "<p>-: NOT A FINITE NUMBER: AN OBSERVED RESPONSE HAS AN EXPECTED PROPORTION TOO SMALL FOR DOUBLE PRECISION (PARAMETERS THAT ALL BUT RULE IT OUT); THE STATISTIC AND ITS P-VALUE ARE NOT GIVEN</p>" m.html ||
  fail "the outcome report lacks the line"
true
