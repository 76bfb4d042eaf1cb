# Person scores and item fits at runaway estimates: near-Guttman data
# (tests/gen/scores_runaway_data.R) whose slopes run off (MAY NOT). ML: the
# all-correct and all-wrong patterns, whose likelihood rises up to the ends
# of the range, are those ends, marked >4.000 and <-4.000 with the S.E. a
# dash (NA in the score plot table), and the note counts them (the
# all-correct one ended at 3.000 with an s.e. of 4674155.685). ML and MAP:
# no number cell of the listing, the score plot table or the outcome report
# overflows into asterisks, and every ITEM FITS row has its eleven fields
# (MAP's ran together: `8301.221248010.84`).
rows() { awk -v l="$2" '$0 ~ "^ +" l "$" { g = 1 } /ROOT MEAN/ { g = 0 } g && $2 ~ /^[0-9]+$/' "$1"; }

run_pellam IN=ml.txt LEN=40000000
expect_status 0
grep -q "ESTIMATION MAY NOT CONVERG" ml.out || fail "the runaway fit said CONVERGED"
rows ml.out ML >ml.rows
[[ $(wc -l <ml.rows) -eq 400 ]] || fail "not 400 person rows"
# score 8: >4.000 and -, score 0: <-4.000 and -; every other score inside
# the range with an s.e.
awk '{ if ($3 == 8) ok = $6 == ">4.000" && $7 == "-"
       else if ($3 == 0) ok = $6 == "<-4.000" && $7 == "-"
       else ok = $6 + 0 > -4 && $6 + 0 < 4 && $7 + 0 > 0
       if (!ok) { print; exit 1 } }' ml.rows || fail "a score at runaway estimates not marked as its end"
marked=$(awk '$3 == 0 || $3 == 8' ml.rows | wc -l)
[[ $marked -gt 0 ]] || fail "no all-correct or all-wrong case"
expect_file_line ml.out "$(printf '     %8d CASES HAVE A TRAIT ESTIMATE AT AN END OF THE SCORING RANGE' "$marked")"
awk -F'\t' 'NR > 1 && ($1 == 0 || $1 == 8) && $4 !~ /^ *NA$/ { exit 1 }' ml_theta.dat ||
  fail "an end of the range with a standard error in ml_theta.dat"

run_pellam IN=map.txt LEN=40000000
expect_status 0
for f in ml.out ml_theta.dat ml.html map.out map_theta.dat map.html; do
  grep -n '\*\*\|Infinity\|NaN' "$f" && fail "$f: an overflowing or non-finite cell"
done
for f in ml.out map.out; do
  awk '/^  ITEM FITS/ { on = 1; next } on && /^ +[0-9]+  ITEM/ { n++; if (NF != 11) bad = 1 }
       END { exit bad || n != 8 }' "$f" || fail "$f: an ITEM FITS row without its eleven fields"
done
true
