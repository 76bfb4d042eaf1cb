# Two sets of 100000 cases drawn by files/simulate.awk: a 2PL on 30 items
# and a graded model on 10 five-category items. L-BFGS-B, whose stop does
# not depend on the number of cases, needs at most 40 (2PL) and 80 (graded)
# walks of the likelihood and its gradient (PRINT LE=2 lists one
# likelihood line per walk of the solver; the verdict on the end point
# makes one more, counted here) and ends at the maximum that an independent
# maximisation of the same likelihood found (tests/gen/mml_walks_ref.R):
# the convergence line, -2 log L within 0.01, every estimate within 0.002
# (the text parameter file's five decimals) and the largest gradient entry
# within half the verdict's tolerance, 0.005 times the square root of the
# number of cases.
for set in "twopl 2pl 20261214 30 2 40" "graded graded 777 10 5 80"; do
  read -r name key seed J K most <<<"$set"
  awk -v seed="$seed" -v N=100000 -v J="$J" -v K="$K" -f simulate.awk >"$name.dat"
  run_pellam IN="$name.txt" LEN=80000000
  expect_status 0
  # (The window's F10.3 iteration lines overflow at this size; the listing
  # gives -2 log L in full.)
  want=$(awk -v k="mml_walks_$key" '$1 == k { print $2 }' "$CASE_DIR/../../data/estimation/mml_ref.txt")
  got=$(awk '/-2 LOG LIKELIHOOD FUNCTION/ { print $5 }' "$name.out")
  awk -v a="$got" -v b="$want" 'BEGIN { d = a - b; exit !(b != "" && d <= 0.01 && d >= -0.01) }' ||
    fail "$name: -2 log L '$got', independent maximum $want"
  grep -q "^  ESTIMATION CONVERGED AT" "$name.out" || fail "$name: no convergence"
  walks=$(($(grep -c "log likelihood=" "$name.out") + 1))
  ((walks >= 5 && walks <= most)) || fail "$name: $walks walks, at most $most"
  g=$(printf '%s\n' "$OUT" | sed -n 's/^ Largest gradient entry: *//p')
  awk -v g="$g" 'BEGIN { exit !(g != "" && g + 0 <= 0.005 * sqrt(100000)) }' ||
    fail "$name: largest gradient entry '$g'"
  awk -v ref="$CASE_DIR/../../data/estimation/mml_walks_${key}_par.txt" -v J="$J" -v K="$K" '
    BEGIN { while ((getline l < ref) > 0) if (l !~ /^#/) p[++n] = l }
    FNR > 3 && FNR <= 3 + J {
      rows++
      for (i = 3; i <= NF; i++) {
        d = $i - p[++m]
        if (d > 0.002 || d < -0.002) { print "item", rows, "value", i - 2, $i, p[m]; bad = 1 }
      }
    }
    END { exit !(rows == J && m == J * K && m == n && !bad) }' "$name.par" ||
    fail "$name: estimates away from the maximum"
done
