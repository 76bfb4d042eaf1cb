# Ten 2PL items held equal in two groups of 1000 cases, group 2's latent
# mean and SD free, SE=YES: every item of both groups lists its standard
# errors, and the outcome report's standard errors of the mean and SD agree
# within 5 % with those of the inverse of numDeriv's Hessian of the same
# likelihood at an independent maximum (tests/gen/mml_groups_se_ref.R),
# whose -2 log L, mean and SD the run reaches within 0.01.
run_pellam IN=model.txt LEN=4000000
expect_status 0
! grep -q "MAY NOT BE POSITIVE DEFINITE\|HESSIAN COULD NOT BE INVERTED" model.out ||
  fail "no inverse of the Hessian"
n=$(grep -cE '^                    s\.e\. +0\.[0-9]{3} +0\.[0-9]{3}$' model.out)
[[ $n -eq 20 ]] || fail "$n standard-error lines, expected 20"
want=$(awk '$1 == "groups_se" { print $2 }' "$CASE_DIR/../../data/estimation/mml_ref.txt")
got=$(awk '/-2 LOG LIKELIHOOD FUNCTION/ { print $5 }' model.out)
awk -v a="$got" -v b="$want" 'BEGIN { d = a - b; exit !(d <= 0.01 && d >= -0.01) }' ||
  fail "-2 log L '$got', independent maximum $want"
# Group 2's mean and SD with their standard errors, from the outcome report:
# the second "Group Mean" and "Group S.D." rows, value then "0.123)".
expect_file model.html
vals=$(awk '/<td>Group Mean<\/td>|<td>Group S\.D\.<\/td>/ { row = 1; k = 0; next }
            row && /<td>/ { k++; v = $0; gsub(/.*<td>|\)?<\/td>.*/, "", v)
                            if (k == 2) est = v; if (k == 5) { print est, v; row = 0 } }' model.html |
       tail -n 2 | tr '\n' ' ')
awk -v ref="$CASE_DIR/../../data/estimation/groups_se_par.txt" -v got="$vals" '
  BEGIN {
    while ((getline l < ref) > 0) if (l !~ /^#/) p[++n] = l
    if (split(got, g, " ") != 4) { print "report rows: " got; exit 1 }
    # g: mean, s.e. of the mean, SD, s.e. of the SD
    if ((g[1] - p[1])^2 > 1e-4 || (g[3] - p[2])^2 > 1e-4) { print "mean/SD", g[1], g[3]; exit 1 }
    if (g[2] < 0.95 * p[3] || g[2] > 1.05 * p[3]) { print "s.e. of the mean", g[2], p[3]; exit 1 }
    if (g[4] < 0.95 * p[4] || g[4] > 1.05 * p[4]) { print "s.e. of the SD", g[4], p[4]; exit 1 }
  }' || fail "group 2's estimates or standard errors away from the reference"
