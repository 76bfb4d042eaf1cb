# The factor example (examples/factor.txt: items 1-4 on F1 and 5-8 on F2
# with loading 0.7, factor correlation 0.4) recovers its generating values
# after the direct quartimin rotation: of the items' loadings on their own
# factors (0.7), their loadings on the other factor (0) and the factor
# correlation (0.4), at least 90 % lie within two sampling SDs of these
# values (the analysis lists no standard errors; the SDs are those of 40
# further samples of the design, tests/gen/examples_spread.sh).
# shellcheck source=../examples.sh
source "$CASE_DIR/../examples.sh"
run_example factor factor.txt factor.dat
awk -v example=factor -f "$CASE_DIR/../example_estimates.awk" factor.out >estimates.txt
[[ $(wc -l <estimates.txt) -eq 17 ]] || fail "no loadings or correlation"
while read -r name value; do
  case $name in own*) want=0.7 ;; cross*) want=0 ;; *) want=0.4 ;; esac
  echo "$name $value $(spread factor "$name") $want"
done <estimates.txt >recovered.txt
expect_recovered "loadings and correlation" recovered.txt
