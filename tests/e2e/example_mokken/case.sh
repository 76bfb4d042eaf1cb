# The Mokken example (examples/mokken.txt: items 1-5 measure one trait, items
# 6-10 another, independent one) finds the two scales it was built with:
# the selection forms exactly two scales, one of items 1-5 and one of items
# 6-10.
# shellcheck source=../examples.sh
source "$CASE_DIR/../examples.sh"
run_example mokken mokken.txt mokken.dat
scales=$(awk '/^ SCALE / { s = $2 } /^ +ITEM ITEM[0-9]+ +H = / { sub("ITEM", "", $2); print s, $2 }' mokken.out |
  sort -n -k2 | awk '{ m[$1] = m[$1] " " $2 } END { for (s in m) print m[s] }' | sort)
[[ "$scales" == " 1 2 3 4 5"$'\n'" 6 7 8 9 10" ]] || fail "scales: $scales"
