# SAVE after PF=: the parameter file holds the given parameters that scored
# the persons, with the -2 log L, AIC and BIC of the data at those
# parameters (mirt with every parameter fixed, tests/gen/
# e2e_given_parameters_save.R, on the program's grid), not the
# estimation's; the listing gives both figures. The outcome report shows
# the same -2 log L with the given parameters, and no standard error beside
# them (a dash: the estimation's belong to its own estimates), while the
# listing's estimate table keeps the estimation's. The quintile table of the same run gives each quintile's
# true score range (LSAT6: runs of 200 cases, tied scores kept together).
ref() { awk -v k="$1" '$1 == k { print $2 }' ref.txt; }
near() {  # GOT WANT TOLERANCE WHAT
  awk -v a="$1" -v b="$2" -v t="$3" 'BEGIN { x = a - b; if (x < 0) x = -x; exit !(x <= t) }' ||
    fail "$4: $1, expected $2"
}
m2ll_want=$(ref m2ll)
aic_want=$(ref aic)
bic_want=$(ref bic)
run_pellam IN=pf.txt LEN=2000000
expect_status 0
expect_complete_listing pf.out
expect_file saved.txt
est=$(awk '/-2 LOG LIKELIHOOD FUNCTION/ { print $NF }' pf.out)
given=$(awk '/-2 LOG LIKELIHOOD AT THE GIVEN PARAMETERS/ { print $NF }' pf.out)
near "$given" "$m2ll_want" 0.001 "listing's -2 log L at the given parameters"
awk -v e="$est" -v g="$given" 'BEGIN { exit !(e < g - 10) }' || fail "estimation $est, given $given"
read -r m2ll aic bic < <(sed -n 2p saved.txt)
near "$m2ll" "$m2ll_want" 0.001 "saved -2 log L"
near "$aic" "$aic_want" 0.01 "saved AIC"
near "$bic" "$bic_want" 0.01 "saved BIC"
# The outcome report: -2 log L at the given parameters, the given values,
# a dash for each of their standard errors.
report2ll=$(awk '/<th>-2LOG<\/th>/ { h = 1 } h && /<td>/ { gsub(/<\/?td>/, ""); print $1; exit }' pf.html)
near "$report2ll" "$m2ll_want" 0.001 "report's -2 log L"
awk '/<caption>PARAMETERS FOR GROUP/ { t = 1 } t && /<\/table>/ { exit }
  t && /<td>s\.e\.<\/td>/ { s = 1; next } t && /<\/tr>/ { s = 0 }
  t && s && /<td>/ { n++; if ($0 !~ /<td>-<\/td>/) bad++ }
  END { exit !(n == 10 && bad == 0) }' pf.html || fail "the report's standard errors of the given parameters are not dashes"
grep -q "^ *s\.e\. .*[0-9]" pf.out || fail "the listing's estimate table lost its standard errors"
# The items' lines: intercept a*b and slope a of the file's line of the item.
for j in 1 2 3 4 5; do
  read -r b a < <(awk -F, -v n="ITEM$j" '$1 == n { print $2, $3 }' given.csv)
  read -r t k B A < <(sed -n "$((3 + j))p" saved.txt)
  near "$B" "$(awk -v a="$a" -v b="$b" 'BEGIN { print a * b }')" 0.00001 "saved intercept of item $j"
  near "$A" "$a" 0.00001 "saved slope of item $j"
done
want="      LOW,HIGH"
for q in 1 2 3 4 5; do
  want+=$(awk -v q="$q" '$1 == "quintile" && $2 == q { printf "  (%5s,%5s)", $3, $4 }' ref.txt)
done
expect_file_line pf.out "$want"
