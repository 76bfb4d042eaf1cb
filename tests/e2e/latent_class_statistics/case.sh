# The block "FIT STATISTICS" of the latent class analysis on 3,000 cases
# (six binary items, two of three categories, three classes) equals poLCA's
# figures (tests/gen/e2e_latent_class_statistics.R) to every printed
# decimal: the likelihood-ratio chi-square, AIC and BIC are formed in
# double precision from the log-likelihood the listing shows.
# Then a table of models against the response patterns they are fitted to:
# one whose parameters outnumber what the patterns (or the cases) carry is
# refused before any EM, naming the counts; one the patterns identify runs.
ref() { awk -v k="$1" '$1 == k { print $2 }' polca_ref.txt; }
run_pellam IN=lc3000.txt LEN=4000000
expect_status 0
expect_complete_listing lc3000.out
grep -q "ESTIMATION CONVERGED AT" lc3000.out || fail "the EM did not converge"
fig() { awk -v k="$1" 'index($0, k) == 1 { print $NF; exit }' lc3000.out; }
for row in "loglik|   Log-likelihood |3" "g2|   Likelihood ratio chi-square |3" \
  "aic|   AIC |3" "bic|   BIC |3" "bic|   Schwarz index |3" "params|   Number of estimated parameters |0" \
  "df|   Degrees of freedom |0"; do
  IFS='|' read -r key label decimals <<<"$row"
  want=$(printf "%.${decimals}f" "$(ref "$key")")
  got=$(fig "$label")
  [[ $got == "$want" ]] || fail "$label: listed '$got', poLCA $want"
done

# Models and their patterns: "classes|items|cases|data rows|status|verdict"
# (binary items, each answered both ways).
while IFS='|' read -r classes items cases status text; do
  awk -v n="$cases" -v k="$items" 'BEGIN { split("11 10 01 00 01 10 11 00", p, " ")
    for (i = 0; i < n; i++) { s = ""; for (j = 0; j < k; j++) s = s substr(p[(i + j) % 8 + 1], j % 2 + 1, 1); print s } }' >rows.dat
  sed -e "s/two.dat/rows.dat/; s/VARIABLES=2/VARIABLES=$items/; s/CASES=8/CASES=$cases/" \
    -e "s/(2F1.0)/(${items}F1.0)/; s/CL=10/CL=$classes/" classes.txt >m.txt
  run_pellam IN=m.txt LEN=1000000
  expect_status "$status"
  expect_complete_listing m.out
  if [[ $status == 0 ]]; then
    grep -q "^   Degrees of freedom" m.out || fail "$classes classes of $items items: no fit block"
    ! grep -q "CANNOT BE IDENTIFIED" m.out || fail "$classes classes of $items items refused"
  else
    grep -A2 "^ \*\*\* ERROR \*\*\* THE *$classes-CLASS MODEL" m.out | grep -qF "$text" ||
      fail "$classes classes of $items items, $cases cases: no refusal '$text'"
    ! grep -q "ESTIMATION CONVERGED\|ITER     PROP" m.out || fail "$classes classes of $items items: an EM ran"
  fi
done <<'ROWS'
10|2|8|2|DEGREES OF FREEDOM    -26. THE CLASSES CANNOT BE IDENTIFIED
2|2|8|2|DEGREES OF FREEDOM     -2. THE CLASSES CANNOT BE IDENTIFIED
1|2|8|0|
2|3|8|0|
3|3|40|2|DEGREES OF FREEDOM     -4. THE CLASSES CANNOT BE IDENTIFIED
2|6|8|2|DEGREES OF FREEDOM     -5. THE CLASSES CANNOT BE IDENTIFIED
2|6|40|0|
ROWS

# Frequency weights: the 3,000 cases as weighted rows, each pattern's count
# split over two rows where it has two or more cases, and one row of weight 0.
# The model is fitted to the same 3,000 cases, so every figure of the fit
# block is poLCA's again: the chi-square adds the rows of a pattern before
# comparing it with its expected count. No ERROR line: the frequencies add
# up to the weighted count, not to the rows.
sort lc3000.dat | uniq -c | awk '{ c = $1; h = int(c / 2)
  if (h > 0) printf "%s%5d\n%s%5d\n", $2, h, $2, c - h; else printf "%s%5d\n", $2, c }
  END { printf "%s%5d\n", "11111133", 0 }' >weighted.dat
rows=$(wc -l <weighted.dat)
sed -e "s/lc3000.dat/weighted.dat/; s/VARIABLES=8; CASES=3000; FORMAT='(8F1.0)';/VARIABLES=9; CASES=$rows; FORMAT='(8F1.0,F5.0)';\nUSE=ITEM1-ITEM9; CLUSTER=ITEM9;/" \
  lc3000.txt >weighted.txt
run_pellam IN=weighted.txt LEN=4000000
expect_status 0
expect_complete_listing weighted.out
! grep -q "ERROR" weighted.out || fail "weighted rows: an ERROR line in a run of status 0"
for row in "loglik|   Log-likelihood |3" "g2|   Likelihood ratio chi-square |3" \
  "aic|   AIC |3" "bic|   BIC |3" "params|   Number of estimated parameters |0" \
  "df|   Degrees of freedom |0"; do
  IFS='|' read -r key label decimals <<<"$row"
  want=$(printf "%.${decimals}f" "$(ref "$key")")
  got=$(awk -v k="$label" 'index($0, k) == 1 { print $NF; exit }' weighted.out)
  [[ $got == "$want" ]] || fail "weighted rows, $label: listed '$got', poLCA $want"
done

# Groups of the data have no place in the model (its classes become the
# groups): GROUP= is refused before any EM, status 2.
awk '{ print $0 (NR % 2) + 1 }' lc3000.dat >grouped.dat
sed -e "s/lc3000.dat/grouped.dat/; s/VARIABLES=8; CASES=3000; FORMAT='(8F1.0)';/VARIABLES=9; CASES=3000; FORMAT='(9F1.0)';\nUSE=ITEM1-ITEM9; GROUP=ITEM9;/" \
  lc3000.txt >grouped.txt
run_pellam IN=grouped.txt LEN=4000000
expect_status 2
expect_complete_listing grouped.out
grep -q "GROUP= IS REFUSED BY A LATENT CLASS ANALYSIS" grouped.out || fail "GROUP=: no refusal"
! grep -q "ESTIMATION CONVERGED\|Likelihood ratio" grouped.out || fail "GROUP=: an EM ran"
