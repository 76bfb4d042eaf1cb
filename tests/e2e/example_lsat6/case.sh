# The classical item analysis example (examples/lsat6.txt, mirt's LSAT6)
# gives R's quintile table, line by line (tests/gen/examples_mirt_ref.R):
# 298 of the 1000 cases answer all five items and take the fifth group
# whole, so the fourth group is empty: its counts are 0, and its score
# range, means and proportions a dash. The 2PL that follows reaches mirt's
# maximum on the same grid: -2 log L within 0.01, every B and a within
# 0.005.
# shellcheck source=../examples.sh
source "$CASE_DIR/../examples.sh"
ref=$CASE_DIR/../../data/examples/mirt_ref.txt
cp "$EXAMPLES/lsat6.txt" "$EXAMPLES/lsat6.dat" . || fail "no example files"
run_pellam IN=lsat6.txt LEN=4000000
expect_status 0
expect_complete_listing lsat6.out
expect_converged lsat6.out
sed -n 's/^quintile lsat6 //p' "$ref" >quintiles.txt
[[ $(wc -l <quintiles.txt) -eq 31 ]] || fail "the reference holds no quintile table"
while IFS= read -r line; do expect_file_line lsat6.out "$line"; done <quintiles.txt
m2ll=$(awk '/-2 LOG LIKELIHOOD FUNCTION/ { print $NF; exit }' lsat6.out)
awk -v m="$m2ll" '$1 == "m2ll" && $2 == "lsat6" { d = m - $3; exit !(d * d <= 0.0001) }' "$ref" ||
  fail "-2 log L $m2ll, mirt's $(awk '$1 == "m2ll" && $2 == "lsat6" { print $3 }' "$ref")"
item_rows lsat6.out >rows.txt
awk 'FNR == NR { if ($1 == "item" && $2 == "lsat6") { B[$3] = $4; a[$3] = $5 }; next }
     $2 == 1 && (($3 - B[$1])^2 > 0.005^2) { print "B_1 of item " $1 ": " $3 ", mirt " B[$1]; bad = 1 }
     $2 == 2 && (($3 - a[$1])^2 > 0.005^2) { print "a_1 of item " $1 ": " $3 ", mirt " a[$1]; bad = 1 }
     END { exit bad }' "$ref" rows.txt >diff.txt || fail "estimates away from mirt's: $(cat diff.txt)"
[[ $(awk '$2 == 1' rows.txt | wc -l) -eq 5 ]] || fail "not five item rows"
