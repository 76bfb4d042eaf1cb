# The 3PL's lower asymptote ranges over [0, 0.99] in every estimator
# (L-BFGS-B, EM, the unconstrained minimiser and SQP), so that each reaches
# the model's maximum, that of mirt on the same grid
# (tests/gen/mml_3pl_mirt.R, table tests/data/estimation/mml_3pl_mirt.txt):
#   abortion  ltm's Abortion data: every asymptote runs to 0, where the 3PL
#             is the 2PL (a floor at 0.01 left -2 log L 1.5 above);
#   z33       a clean 3PL set, asymptotes 0 .. 0.25 (tests/gen/verdict_sets.awk,
#             M=3P0): four run to 0, six lie inside the range.
# Each run is CONVERGED within 0.01 of mirt's -2 log L, every asymptote
# within 0.01 of mirt's. With SE=YES every estimate not at a bound has a
# standard error within 5 % of mirt's (Oakes), from the Hessian with the
# asymptotes at 0 held there, in the listing and in the outcome report; an
# asymptote at 0 prints as 0.00000 with a dash, and the listing says why.
refs="$CASE_DIR/../../data/estimation/mml_3pl_mirt.txt"
cp "$CASE_DIR/../../../examples/abortion.dat" . || fail "the Abortion data"
awk -v M=3P0 -v seed=33 -v N=2000 -v J=10 -v K=2 -f "$CASE_DIR/../../gen/verdict_sets.awk" >z33.dat
for set in "abortion 379 4" "z33 2000 10"; do
  read -r name N J <<<"$set"
  want=$(awk -v k="$name" '$1 == k && $2 == "m2ll" { print $3 }' "$refs")
  for o in 1 2 3 7; do
    m=${name}_$o
    cat >"$m.txt" <<END
/TITLE
$name (3PL) by OPT=$o
/SPECIFICATION
DATA='$name.dat'; VARIABLES=$J; CASES=$N; FORMAT='(${J}F1.0)';
/MODEL
ESTIMATE=MML; PARAMETER=3PL; BI=ALL;
/TECHNICAL
ITER=3000; OPT=$o; SE=YES; D=5;
/END
END
    run_pellam IN="$m.txt" LEN=40000000
    expect_status 0
    grep -q "^  ESTIMATION CONVERGED AT" "$m.out" || fail "$m.out: $(grep -A1 'ESTIMATION MAY NOT' "$m.out")"
    got=$(listing_m2ll "$m.out")
    awk -v a="$got" -v b="$want" 'BEGIN { d = a - b; exit !(d <= 0.01 && d >= -0.01) }' ||
      fail "$m.out: -2 log L $got, mirt $want"
    # The first table's rows: item, c, B, a and their standard errors.
    awk '/LOGISTIC METRIC/ { on++ } /FACTOR VARIANCE/ { on = 0 }
         on == 1 && $3 == "3PL" { j = $1; c = $4; B = $5; a = $6 }
         on == 1 && $1 == "s.e." { print j, c, $2, B, $3, a, $4 }' "$m.out" >"$m.rows"
    # The outcome report's s.e. cells.
    awk '/<td>s\.e\.<\/td>/ { n = 3; row = ""; next }
         n > 0 { gsub(/ *<\/?td> */, ""); row = row " " $0; if (--n == 0) print row }' \
      "$m.html" >"$m.page"
    [[ $(wc -l <"$m.rows") -eq $J && $(wc -l <"$m.page") -eq $J ]] ||
      fail "$m: $(wc -l <"$m.rows") listing and $(wc -l <"$m.page") report rows, expected $J"
    bad=$(paste -d ' ' "$m.rows" "$m.page" | awk -v k="$name" -v f="$refs" '
      BEGIN { while ((getline l < f) > 0) { split(l, r, " "); if (r[1] == k && r[2] != "m2ll") {
                c[r[2]] = r[3]; sc[r[2]] = r[4]; sB[r[2]] = r[6]; sa[r[2]] = r[8] } } }
      function far(x, y) { return x == "-" || x - y > 0.05 * y || y - x > 0.05 * y }
      { j = $1
        if ($2 < 0 || $2 - c[j] > 0.01 || c[j] - $2 > 0.01) print "item " j ": c " $2 ", mirt " c[j]
        if (sc[j] < 0) {
          if ($2 != "0.00000" || $3 != "-" || $8 != "-") print "item " j ": c " $2 " s.e. " $3 "/" $8 ", mirt at 0"
        } else if (far($3, sc[j]) || far($8, sc[j])) print "item " j ": s.e. of c " $3 "/" $8 ", mirt " sc[j]
        if (far($5, sB[j]) || far($9, sB[j])) print "item " j ": s.e. of B " $5 "/" $9 ", mirt " sB[j]
        if (far($7, sa[j]) || far($10, sa[j])) print "item " j ": s.e. of a " $7 "/" $10 ", mirt " sa[j] }')
    [[ -z $bad ]] || fail "$m:"$'\n'"$bad"
    grep -qxF " NOTE: AN ESTIMATE AT A BOUND OF ITS RANGE HAS NO STANDARD ERROR (-); THE" "$m.out" ||
      fail "$m.out: no note on the estimates at a bound"
  done
done
