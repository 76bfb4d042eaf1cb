# A Rasch model whose trait has a variance of its own (eRm's raschdat1):
# every loading is the standardized one, (a SD / 1.7) / sqrt(1 + (a SD /
# 1.7)^2) with SD the square root of the listed variance, and the page on
# the listing gives that formula.
run_pellam IN=rasch.txt LEN=8000000
expect_status 0
var=$(awk '/FACTOR VARIANCE\/COVARIANCE/{v=1} v && $1 == "F1" && NF == 2 { print $2; exit }' rasch.out)
[[ -n $var ]] || fail "no latent variance"
awk -v v="$var" '/ITEM  NAMES     TYPE       B_1/{g=1; next} g && /FACTOR/{exit}
    g && $3 == "RM" { s = $5 * sqrt(v) / 1.7; f = s / sqrt(1 + s * s)
                      d = f - $6; if (d < 0) d = -d; if (d > 0.0006) { print $0; bad = 1 } ; n++ }
    END { exit bad || n != 30 }' rasch.out || fail "a loading that is not (a SD/1.7)/sqrt(1+(a SD/1.7)^2)"
tr '\n' ' ' <"$CASE_DIR/../../../docs/outputs.md" | tr -s ' ' |
  grep -qF '`f_d` = (a_d SD / 1.7) / sqrt(1 + sum over d of (a_d SD / 1.7)^2)' ||
  fail "docs/outputs.md does not give the loading with the trait's SD"
