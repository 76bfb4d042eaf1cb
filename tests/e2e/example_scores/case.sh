# The person-score example (examples/scores.txt: 2PL, EAP scores, the
# generating theta of each case in the data's last columns) recovers the
# items and the persons: at least 90 % of the intercepts and slopes within
# two standard errors of their generating values; the EAP estimates
# correlate at least 0.8 with the generating thetas (the square root of the
# reliability these twelve items give is about 0.84), and their root mean
# squared error about those thetas agrees within 10 % with the root mean
# square of the standard errors the table lists; no item fails the
# summed-score fit test S-X^2 at the 1 % level (the data follow the model).
# The files asked for are written: the score file of DS=YES (five values a
# case, the EAP estimate third), the score plot files and the item plot
# file PLOT= with its text copy and script.
# shellcheck source=../examples.sh
source "$CASE_DIR/../examples.sh"
run_example scores scores.txt scores.dat
expect_converged scores.out
item_rows scores.out | awk '$2 <= 2 { j = $1; a = 0.7 + 0.1 * (j - 1); b = -1.65 + 0.3 * (j - 1)
                                      print "item" j "_" $2, $3, $4, ($2 == 2 ? a : -a * b) }' >recovered.txt
[[ $(wc -l <recovered.txt) -eq 24 ]] || fail "not 12 items of two values"
expect_recovered "intercepts and slopes" recovered.txt

# the EAP table: one row per case in case order, estimate and s.e.
awk '/SUBJECT   TRIED  SCORES/ { on = 1; next } on && NF == 10 { print $6, $7 } on && NF == 0 && seen++ { on = 0 }' \
  scores.out >eap.txt
[[ $(wc -l <eap.txt) -eq 1000 ]] || fail "not 1000 person rows"
cut -c13-19 scores.dat | paste -d' ' eap.txt - | awk '
  { n++; x = $1; y = $3; sx += x; sy += y; sxx += x * x; syy += y * y; sxy += x * y
    sd += (x - y)^2; ss += $2^2 }
  END { r = (sxy - sx * sy / n) / sqrt((sxx - sx * sx / n) * (syy - sy * sy / n))
        rmse = sqrt(sd / n); rms = sqrt(ss / n)
        printf "r %.3f, RMSE %.3f, listed s.e. %.3f\n", r, rmse, rms
        exit !(r >= 0.8 && (rmse / rms - 1)^2 <= 0.01) }' >persons.txt ||
  fail "person scores: $(cat persons.txt)"

awk '/T:S-X\^2   P-VALUE/ { on = 1; next } on && $2 ~ /^ITEM/ { n++; if ($9 < 0.01) bad = bad " " $2 }
     END { if (n != 12) print n " item fit lines"; else if (bad != "") print "misfit:" bad; exit n != 12 || bad != "" }' \
  scores.out >fit.txt || fail "item fit: $(cat fit.txt)"
expect_file scores_theta.dat
[[ $(wc -l <scores_theta.dat) -eq 1001 ]] || fail "scores_theta.dat does not hold 1000 cases"
expect_file SCORE2KDF.TMP
od -An -v -t f8 -w40 SCORE2KDF.TMP | awk '{ print $3 }' | paste -d' ' - eap.txt |
  awk '{ n++; d = $1 - $2; if (d * d > 0.0005^2) bad++ } END { exit n != 1000 || bad }' ||
  fail "SCORE2KDF.TMP does not hold the listed EAP estimates"
for f in curves.zuv curves.dat curves.r scores_theta.r; do expect_file "$f"; done
[[ $(wc -l <curves.dat) -eq 13 ]] || fail "curves.dat does not hold 12 items"
