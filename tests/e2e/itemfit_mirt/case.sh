# Item and person fit of a 15-item 2PL run of 1000 cases (TRAIT=EAP)
# against mirt at the run's own estimates and EAP scores (mirt_ref.txt, from
# tests/gen/itemfit_mirt_ref.R): per item the summed-score S-X^2, its
# degrees of freedom (14 - 1 score classes less the two free parameters)
# and p-value, S-G^2 = 2 sum O ln(O/E) over the same cells and its p-value
# on the same df, Yen's Q1 (mirt's X2) and the McKinley-Mills G2 (mirt's
# G2) over ten groups of 100, the item outfit and infit mean squares; per
# person the outfit and infit mean squares. The tolerances cover the
# listing's rounding and the parameter file's five decimals.
run_pellam IN=fit.txt LEN=8000000
expect_status 0
# item DF S-X2 P S-G2 P Q1 McKINLEY (listing) against the reference.
awk '/^  ITEM FITS/ { on = 1; next }
     on && $1 ~ /^[0-9]+$/ && NF == 11 { print "fit", $1, $7, $8, $9, $10, $11, $4, $6; n++ }
     on && NF == 0 && n { exit }' fit.out >fits.txt
[[ $(wc -l <fits.txt) -eq 15 ]] || fail "not 15 item-fit rows of eleven columns: $(cat fits.txt)"
awk 'FNR == NR { if ($1 == "item") { for (i = 3; i <= 11; i++) r[$2, i] = $i }; next }
  function off(got, want, tol) { return got - want > tol || want - got > tol }
  { j = $2
    if ($3 != r[j, 4] || off($4, r[j, 3], 0.05) || off($5, r[j, 5], 0.003) ||
        off($6, r[j, 6], 0.05) || off($7, r[j, 7], 0.003) || off($8, r[j, 8], 0.05) ||
        off($9, r[j, 9], 0.05)) { print "item " j ": " $0; bad = 1 } }
  END { exit bad }' mirt_ref.txt fits.txt >diff.txt ||
  fail "item fit differs from mirt (DF S-X2 P S-G2 P Q1 McKINLEY): $(cat diff.txt)"
# Item mean squares: OUTFIT and INFIT lines in runs of eight.
awk '/MEAN-SQUARE ITEM INFIT & OUTFIT/ { on = 1; next } on && /^  OUTFIT/ { for (i = 2; i <= NF; i++) o[++no] = $i }
     on && /^  INFIT/ { for (i = 2; i <= NF; i++) f[++nf] = $i }
     END { for (j = 1; j <= no; j++) print j, o[j], f[j] }' fit.out >msq.txt
[[ $(wc -l <msq.txt) -eq 15 ]] || fail "not 15 item mean squares: $(cat msq.txt)"
awk 'FNR == NR { if ($1 == "item") { o[$2] = $10; f[$2] = $11 }; next }
  { d = $2 - o[$1]; e = $3 - f[$1]
    if (d * d > 0.002^2 || e * e > 0.002^2) { print "item " $1 ": " $2, $3, "mirt", o[$1], f[$1]; bad = 1 } }
  END { exit bad }' mirt_ref.txt msq.txt >diff.txt || fail "item mean squares differ from mirt: $(cat diff.txt)"
# Person mean squares: the last two columns of the person table.
awk '/SUBJECT   TRIED  SCORES/ { on = 1; next } on && NF == 10 { print $1, $10, $9 } on && NF == 0 && seen++ { on = 0 }' \
  fit.out >persons.txt
[[ $(wc -l <persons.txt) -eq 1000 ]] || fail "not 1000 person rows"
awk 'FNR == NR { if ($1 == "case") { o[$2] = $3; f[$2] = $4 }; next }
  { d = $2 - o[$1]; e = $3 - f[$1]
    if (d * d > 0.002^2 || e * e > 0.002^2) { print "case " $1 ": " $2, $3, "mirt", o[$1], f[$1]; bad++ } }
  END { exit bad > 0 }' mirt_ref.txt persons.txt >diff.txt ||
  fail "person mean squares differ from mirt: $(head -5 diff.txt)"
