# Mokken scaling takes the complete cases, and says so. mokken's cavalini
# items 1-10 with 5 % of the responses omitted (code 9, the default OMITTED
# code): 331 cases have an omitted response and are left out, the note
# names why and the 497 cases the coefficients come from. Then coefficients
# without a denominator: an item every case answers alike has no HI or ZI,
# a single item no H or Z; each is listed NA, never as a figure.
# Rows: "data rows (awk program over cavm.dat)|items|lines the listing holds".
while IFS='|' read -r prog items texts; do
  awk "$prog" cavm.dat >run.dat
  cases=$(wc -l <run.dat)
  sed -e "s/cavm.dat/run.dat/; s/VARIABLES=10/VARIABLES=$items/; s/CASES=828/CASES=$cases/" \
    -e "s/(10F1.0)/(${items}F1.0)/" base.txt >run.txt
  run_pellam IN=run.txt LEN=2000000
  expect_status 0
  expect_complete_listing run.out
  IFS=";" read -ra want <<<"$texts"
  for text in "${want[@]}"; do expect_file_line run.out "$text"; done
  ! grep -q "OUTSIDE THE ITEM CODES ARE LEFT OUT$" run.out || fail "$prog: the old note"
done <<'ROWS'
{ print }|10| *** NOTE ***     331 CASES WITH AN OMITTED OR MISSING RESPONSE (A CODE OUTSIDE THE ITEM CODES) ARE LEFT OUT:;              THE SCALING TAKES THE     497 COMPLETE CASES.
!/9/ { print substr($0, 1, 3) "2" }|4| *** NOTE *** ITEM ITEM4        HAS NO VARIANCE AND IS LEFT OUT
!/9/ { print substr($0, 1, 1) }|1|          NA
ROWS
# The constant item's own fields are NA; the other items keep figures.
awk '!/9/ { print substr($0, 1, 3) "2" }' cavm.dat >run.dat
sed -e "s/cavm.dat/run.dat/; s/VARIABLES=10/VARIABLES=4/; s/CASES=828/CASES=497/; s/(10F1.0)/(4F1.0)/" \
  base.txt >run.txt
run_pellam IN=run.txt LEN=2000000
for head in HI ZI; do
  row=$(awk -v h=" $head" '$0 == h { getline; print; exit }' run.out)
  [[ $row =~ ^(\ +-?[0-9]+\.[0-9]{3}){3}\ +NA$ ]] || fail "$head: '$row'"
done
