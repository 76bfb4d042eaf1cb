# ESTIMATE=MCEM with PARAMETER=RASCH fits the normal ogive with every
# loading 1, which is the logistic slope 1.7. Both estimate tables list that
# slope for every item, and the -2 log L they print is the likelihood of the
# parameters they list: recomputed here from the first table's B and a over
# the data on the program's grid (15 points on +-4, weights the normal
# density times the spacing), it agrees to the rounding of the table (with
# the slope 1.000 the tables once showed it would lie some 260 lower). The
# parameter file of the SAVE section carries the same slope and the same fit.
cp "$CASE_DIR/../../data/MCEM/onefactor.dat" items.dat
run_pellam IN=rasch.txt LEN=4000000
expect_status 0
expect_complete_listing rasch.out
expect_file par.txt

[[ $(awk '$3 == "RM"' rasch.out | wc -l) -eq 20 ]] || fail "not 20 item rows"
awk '$3 == "RM" && $5 != "1.700" { print; bad = 1 } END { exit bad }' rasch.out ||
  fail "a slope other than 1.700"
awk '/B_1 +a_1/ { on = 1; next } on && $3 == "RM" { print $4, $5 } on && /VARIANCE/ { exit }' \
  rasch.out >table.txt
m2ll=$(awk '/-2 LOG LIKELIHOOD FUNCTION/ { print $5 }' rasch.out)
recomputed=$(awk 'NR == FNR { B[NR] = $1; a[NR] = $2; n = NR; next }
  { L = 0
    for (k = 0; k < 15; k++) {
      x = -4 + k * 8 / 14; p = 1
      for (j = 1; j <= n; j++) {
        e = 1 / (1 + exp(-(a[j] * x + B[j])))
        p *= substr($0, j, 1) == "1" ? e : 1 - e
      }
      L += p * exp(-x * x / 2) / sqrt(2 * 3.14159265358979) * 8 / 14
    }
    s += log(L) }
  END { printf "%.3f", -2 * s }' table.txt items.dat)
awk -v a="$m2ll" -v b="$recomputed" 'BEGIN { exit !((a - b)^2 < 0.5^2) }' ||
  fail "-2 log L $m2ll, of the listed parameters $recomputed"

# the parameter file: the listing's fit, slope 1.7 on every item line
read -r d aic bic <<<"$(sed -n 2p par.txt)"
read -r ld laic lbic <<<"$(awk '/-2 LOG LIKELIHOOD FUNCTION/ { d = $5 } / ITEM AIC / { a = $3 }
                               / ITEM BIC / { b = $3 } END { print d, a, b }' rasch.out)"
awk -v d="$d" -v a="$aic" -v b="$bic" -v ld="$ld" -v la="$laic" -v lb="$lbic" 'BEGIN {
  exit !(sprintf("%.3f", d) == ld && (a - la)^2 < 0.003^2 && (b - lb)^2 < 0.003^2) }' ||
  fail "file fit $d $aic $bic, listing $ld $laic $lbic"
[[ $(awk '$1 == 14 && $2 == 2 && $4 == "1.70000"' par.txt | wc -l) -eq 10 ]] ||
  fail "par.txt: not 10 item lines with the slope 1.70000"
