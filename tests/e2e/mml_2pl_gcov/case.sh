# A group covariate (the seventh variable, levels 0, 1 and 2; levels 1 and 2
# shift every item's intercept by an effect of the item's own) estimated by
# L-BFGS-B, EM and SQP (NEWTON 1, 2, 7): -2 log L and every estimate agree
# within 0.01 with an independent maximisation of the same likelihood
# (tests/gen/mml_gcov_ref.R), and the three methods agree within 0.01 with
# each other. The effects are listed with two decimals in the DIF table:
# they are held to 0.01 of the reference rounded to two decimals.
# A level is the rank of its code: the same data with the levels coded 2, 3,
# 4 or 1, 4, 7 give the same fit, the lowest code the reference.
ref="$CASE_DIR/../../data/estimation/mml_gcov_par.txt"
want=$(awk '$1 == "mml_2pl_gcov" { print $2 }' "$CASE_DIR/../../data/estimation/mml_ref.txt")
expect_gcov_fit() {
  local m=$1 got
  run_pellam IN=$m.txt LEN=4000000
  expect_status 0
  got=$(awk '/-2 LOG LIKELIHOOD FUNCTION/ { print $5 }' $m.out)
  awk -v a="$got" -v b="$want" 'BEGIN { d = a - b; exit !(d <= 0.01 && d >= -0.01) }' ||
    fail "$m: -2 log L '$got', independent maximum $want"
  # One line of estimates per run: -2 log L, a_1..a_6, B_1..B_6, effects.
  awk -v ref="$ref" -v f="$got" -v out="estimates_$m" '
    BEGIN { while ((getline l < ref) > 0) if (l !~ /^#/) p[++n] = l }
    /^ +[1-6]  ITEM[1-6] +2PL / && !seen[$1]++ { B[$1] = $4; a[$1] = $5; rows++ }
    /DIF FOCAL GROUP \(ITEM7/ { dif = 1; next }
    dif && /^ +[1-6]  ITEM[1-6] / { d1[$1] = $3; d2[$1] = $4; drows++ }
    END {
      if (rows != 6 || drows != 6) { print "missing rows"; exit 1 }
      for (j = 1; j <= 6; j++) {
        if ((a[j] - p[j])^2 > 1e-4) { print "a_" j, a[j], p[j]; exit 1 }
        if ((B[j] - p[6 + j])^2 > 1e-4) { print "B_" j, B[j], p[6 + j]; exit 1 }
        r1 = sprintf("%.2f", p[12 + j]); r2 = sprintf("%.2f", p[18 + j])
        if ((d1[j] - r1)^2 > 1.0001e-4) { print "level 1 effect " j, d1[j], p[12 + j]; exit 1 }
        if ((d2[j] - r2)^2 > 1.0001e-4) { print "level 2 effect " j, d2[j], p[18 + j]; exit 1 }
      }
      line = f
      for (j = 1; j <= 6; j++) line = line " " a[j] " " B[j] " " d1[j] " " d2[j]
      print line > out
    }' $m.out || fail "$m: estimates away from the independent maximum"
}
for m in 1 2 7; do expect_gcov_fit m$m; done
# The methods against each other.
paste -d ' ' estimates_m1 estimates_m2 estimates_m7 | awk '{
  n = NF / 3
  for (i = 1; i <= n; i++)
    for (k = 1; k <= 2; k++)
      if (($i - $(i + k * n))^2 > 1.0001e-4) { print "entry " i ": " $i " and " $(i + k * n); exit 1 } }' ||
  fail "the methods disagree"
# The levels coded otherwise.
for codes in 234 147; do
  awk -v c="$codes" '{ print substr($0, 1, 6) substr(c, substr($0, 7, 1) + 1, 1) }' items.dat \
    >items$codes.dat
  sed "s/items\.dat/items$codes.dat/" m1.txt >c$codes.txt
  expect_gcov_fit c$codes
done
# A bootstrap replication that draws no case of a level (code 3, one case
# of 601) cannot estimate its effects: the run ends there, naming the code
# on the window and the listing, with status 2.
echo "1111113" >>items.dat
sed 's/CASES=600/CASES=601/; s/^OPT=1; .*/ITER=100;/; s/^\/END/\/SIMULATION\nTY=BOOTSTRAP(601); RE=3; SE=1;\n\/END/' \
  m1.txt >boot.txt
run_pellam IN=boot.txt LEN=4000000
expect_status 2
expect_output "*** ERROR *** THE CODE     3 OF THE GROUP COVARIATE (VARIABLE   7) HAS NO CASES"
grep -q "THE CODE     3 OF THE GROUP COVARIATE (VARIABLE   7) HAS NO CASES" boot.out ||
  fail "the listing does not name the level without cases"
[[ $(grep -c "ESTIMATION CONVERGED AT\|ESTIMATION MAY NOT" boot.out) -eq 1 ]] ||
  fail "not one estimation before the replication without the level"
