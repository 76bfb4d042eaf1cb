# Summed-score item fit of a scored two-group 2PL run: T:S-X^2 and T:S-G^2
# filled for every item of both groups, DF each group's score classes with
# cases in 1..9 (every item's range) less the item's two free parameters,
# and each P-VALUE the upper tail of the chi-square on DF degrees of freedom
# (Q(DF/2, x/2) by the series of the incomplete gamma function).
run_pellam IN=groups.txt LEN=4000000
expect_status 0
expect_no_output "Thissen"
classes=$(awk '{ s = 0; for (i = 1; i <= 10; i++) s += substr($0, i, 1)
                 if (s >= 1 && s <= 9 && !seen[substr($0, 11, 1) " " s]++) n[substr($0, 11, 1)]++ }
               END { print n[1], n[2] }' all.dat)
rows=$(awk -v classes="$classes" '
  BEGIN { split(classes, c, " ") }
  /^  GROUP / { g = $2 + 0 }
  /^  ITEM FITS/ { on = 1; next }
  on && $1 ~ /^[0-9]+$/ && NF == 11 { print c[g] - 2, $7, $8, $9, $10, $11; n++ }
  on && NF == 0 && n { exit }' groups.out)
[[ $(printf '%s\n' "$rows" | wc -l) -eq 20 ]] || fail "not 20 item-fit rows: $rows"
printf '%s\n' "$rows" | awk '
  function upper(x, df,   a, h, t, s, k, lg) {
    a = df / 2; h = x / 2; t = 1 / a; s = t
    for (k = 1; k < 500; k++) { t *= h / (a + k); s += t }
    lg = 0; for (k = a; k > 1; k--) lg += log(k - 1)   # log Gamma(a), a a multiple of 1/2
    if (a != int(a)) lg += log(3.141592653589793) / 2
    return 1 - exp(a * log(h) - h - lg) * s
  }
  function near(p, q) { return p - q <= 0.0015 && q - p <= 0.0015 }
  { if ($1 != $2 || $3 <= 0 || $5 <= 0) exit 1
    if (!near(upper($3, $2), $4) || !near(upper($5, $2), $6)) exit 1 }' ||
  fail "DF, S-X^2, S-G^2 or a P-VALUE wrong (want DF, DF, S-X^2, P, S-G^2, P): $rows"
