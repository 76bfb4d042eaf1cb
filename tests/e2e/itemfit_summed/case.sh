# Summed-score item fit of a scored two-group 2PL run: T:S-X^2 and T:S-G^2
# filled for every item of both groups, and P-VALUE the upper tail of the
# chi-square at DFS = 8 degrees of freedom, exp(-x/2) sum_{i<4} (x/2)^i / i!.
run_pellam IN=groups.txt LEN=4000000
expect_status 0
expect_no_output "Thissen"
rows=$(awk '/^  ITEM FITS/ { on = 1; next } on && $1 ~ /^[0-9]+$/ && NF == 9 { print $3, $7, $8, $9; n++ }
            on && NF == 0 && n { exit }' groups.out)
[[ $(printf '%s\n' "$rows" | wc -l) -eq 20 ]] || fail "not 20 item-fit rows: $rows"
printf '%s\n' "$rows" | awk '{
  if ($1 != 8 || $2 <= 0 || $4 <= 0) exit 1
  h = $2 / 2; t = 1; s = 1
  for (i = 1; i < 4; i++) { t *= h / i; s += t }
  p = exp(-h) * s; d = p - $3
  if (d > 0.0015 || d < -0.0015) exit 1 }' || fail "S-X^2, P-VALUE or S-G^2 wrong: $rows"
