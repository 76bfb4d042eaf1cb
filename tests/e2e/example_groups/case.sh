# The two-group example (examples/groups.txt: items equal in both groups,
# group 2 drawn from N(0.5, 1.2^2)) recovers the items and group 2's latent
# mean and SD: at least 90 % of the intercepts and slopes within two
# standard errors of their generating values, both groups list the same
# item estimates, and the mean and SD of group 2 lie within two standard
# errors (listed in the outcome report) of 0.5 and 1.2.
# shellcheck source=../examples.sh
source "$CASE_DIR/../examples.sh"
run_example groups groups.txt groups.dat
expect_converged groups.out
expect_file_line groups.out "   GROUP  2: N=     600"
item_rows groups.out 1 >group1.txt
item_rows groups.out 3 >group2.txt
cmp -s group1.txt group2.txt || fail "the groups list different item estimates"
awk '$2 <= 2 { j = $1; a = 0.8 + 0.15 * (j - 1); b = -1.4 + 0.4 * (j - 1)
               print "item" j "_" $2, $3, $4, ($2 == 2 ? a : -a * b) }' group1.txt >recovered.txt
# the last "Group Mean" and "Group S.D." rows of the report: group 2's
# estimates with their standard errors
awk -F'[<>]' '
  /<td>Group Mean<\/td>/ { row = "mean"; k = 0; next }
  /<td>Group S.D.<\/td>/ { row = "sd"; k = 0; next }
  row != "" && /<td>/ { k++; if (k == 2) v[row] = $3; if (k == 5) { se[row] = $3; row = "" } }
  END { sub(/\)/, "", se["mean"]); sub(/\)/, "", se["sd"])
        print "group2_mean", v["mean"], se["mean"], 0.5; print "group2_sd", v["sd"], se["sd"], 1.2 }' \
  groups.html >>recovered.txt
[[ $(wc -l <recovered.txt) -eq 18 ]] || fail "not 16 item values and the mean and SD of group 2"
expect_recovered "item and group values" recovered.txt
grep -q '^group2_mean ' recovered.txt && grep -q '^group2_sd ' recovered.txt || fail "no group 2 line"
awk '$1 ~ /^group2/ && ($2 - $4)^2 > 4 * $3^2 { exit 1 }' recovered.txt ||
  fail "group 2's mean or SD away from the generating values: $(grep '^group2' recovered.txt)"
