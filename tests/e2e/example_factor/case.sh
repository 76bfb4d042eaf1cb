# The factor example (examples/factor.txt: items 1-4 on F1 and 5-8 on F2
# with loading 0.7, factor correlation 0.4) recovers its generating values
# after the direct quartimin rotation: of the items' loadings on their own
# factors (0.7), their loadings on the other factor (0) and the factor
# correlation (0.4), at least 90 % lie within two sampling SDs of these
# values (the analysis lists no standard errors; the SDs are those of 40
# further samples of the design, tests/gen/examples_spread.sh).
# shellcheck source=../examples.sh
source "$CASE_DIR/../examples.sh"
take_example factor factor.txt factor.dat
run_pellam IN=factor.txt LEN=4000000
expect_status 0
expect_complete_listing factor.out
awk '/FACTOR LOADINGS FROM DIRECT QUARTIMIN/ { on = 1; next }
     on && $2 ~ /^ITEM/ { j = $1; l1[j] = $3; l2[j] = $4; if (j == 8) on = 0 }
     /FACTOR CORRELATIONS FOR ROTATED/ { c = 1 }
     c && $1 == "F2" { r = $2; c = 0 }
     END { flip = l2[1] > l1[1]
           for (j = 1; j <= 8; j++) {
             own = (j <= 4) != flip ? l1[j] : l2[j]; cross = (j <= 4) != flip ? l2[j] : l1[j]
             print "own" j, own, 0.7; print "cross" j, cross, 0 }
           print "r", r, 0.4 }' factor.out >estimates.txt
[[ $(wc -l <estimates.txt) -eq 17 ]] || fail "no loadings or correlation"
while read -r name value true; do
  echo "$name $value $(spread factor "$name") $true"
done <estimates.txt >recovered.txt
expect_recovered "loadings and correlation" recovered.txt
