# The person and item mean squares of a 2PL on mokken's mcmi data (its first
# 12 items, examples/mcmi.dat) scored by EAP, MAP and ML, against their
# definitions in docs/outputs.md and against mirt's personfit at the same
# scores and parameters (tests/data/diagnostics/person_fit_mirt.txt, from
# tests/gen/person_fit_mirt.R): every case's P. INFIT and P. OUTFIT and
# every item's mean squares are the definitions' (by ML and MAP the
# response variance W takes P held within 0.001 .. 0.999, by EAP P as it
# is); mirt's are the same figures wherever no answered item's P (1 - P)
# falls below sqrt(1e-5), the variance mirt raises to that value, and the
# ML scores hold a case where both limits act and the three differ (the
# case docs/outputs.md quotes). The tolerances cover the listing's three
# decimals and the parameter file's five.
cp "$CASE_DIR/../../../examples/mcmi.dat" . || fail "no examples/mcmi.dat"
ref=$CASE_DIR/../../data/diagnostics/person_fit_mirt.txt
for m in EAP MAP ML; do
  model=$(tr 'A-Z' 'a-z' <<<"$m")
  run_pellam IN=$model.txt LEN=8000000
  expect_status 0
  grep -q "ESTIMATION CONVERGED" $model.out || fail "$m: not converged"
  # Case, pattern, infit and outfit of every row of the person table.
  awk 'FNR == NR { key[FNR] = $0; next }
       /SUBJECT   TRIED  SCORES/ { on = 1; next }
       on && NF == 10 && $1 ~ /^[0-9]+$/ { print $1, key[$1], $9, $10; n++ }
       on && NF == 0 && n { on = 0 }' mcmi.dat $model.out >persons.txt
  [[ $(wc -l <persons.txt) -eq 1208 ]] || fail "$m: not 1208 person rows"
  awk -v m="$m" 'FNR == NR { if ($1 == m) { inf[$2] = $3; out[$2] = $4; mi[$2] = $7; mo[$2] = $8; fl[$2] = $10 }; next }
    function off(a, b) { return a - b > 0.0011 || b - a > 0.0011 }
    !($2 in inf) { print "case " $1 ": no reference for " $2; bad++; next }
    off($3, inf[$2]) || off($4, out[$2]) { print "case " $1 " " $2 ": " $3, $4 " defined " inf[$2], out[$2]; bad++ }
    !fl[$2] && (off($3, mi[$2]) || off($4, mo[$2])) { print "case " $1 " " $2 ": " $3, $4 " mirt " mi[$2], mo[$2]; bad++ }
    END { exit bad > 0 }' "$ref" persons.txt >diff.txt ||
    fail "$m person mean squares: $(head -5 diff.txt)"
  # The items' mean squares: ML and MAP the ITEM OUTFIT line of binary
  # items, EAP the OUTFIT and INFIT lines.
  awk '/^ +ITEM OUTFIT$/ || /MEAN-SQUARE ITEM INFIT & OUTFIT/ { on = 1; next }
       /handed off/ { on = 0 }
       on && /^  OUTFIT / { for (i = 2; i <= NF; i++) o[++no] = $i; next }
       on && /^  INFIT / { for (i = 2; i <= NF; i++) f[++nf] = $i; next }
       on && /^ +[-0-9.]+( +[-0-9.]+)*$/ { for (i = 1; i <= NF; i++) o[++no] = $i }
       END { for (j = 1; j <= no; j++) print j, o[j], (j in f ? f[j] : "") }' $model.out >items.txt
  [[ $(wc -l <items.txt) -eq 12 ]] || fail "$m: not 12 item mean squares: $(cat items.txt)"
  awk -v m="$m" 'FNR == NR { if ($1 == "item" && $2 == m) { o[$3] = $4; f[$3] = $5 }; next }
    function off(a, b) { return a - b > 0.0011 || b - a > 0.0011 }
    off($2, o[$1]) || ($3 != "" && off($3, f[$1])) { print "item " $1 ": " $2, $3 " defined " o[$1], f[$1]; bad++ }
    END { exit bad > 0 }' "$ref" items.txt >diff.txt || fail "$m item mean squares: $(cat diff.txt)"
done
# The ML case of docs/outputs.md: its estimate at 2.659, the guard and
# mirt's limit both acting, three different infits.
awk '$1 == "ML" && $2 == "111011111111" && $9 == 1 && $10 == 1 &&
     ($3 - $5)^2 > 0.002^2 && ($3 - $7)^2 > 0.002^2 { found = 1 } END { exit !found }' "$ref" ||
  fail "the reference lacks the quoted case"
grep -qE '^ +137 +12 +11 +0\.92 +[0-9.]+ +2\.659 .* 1\.485 +0\.476$' ml.out || fail "case 137 by ML"
