# driver: GroupedDriver
# Grouped t-tests and analyses of variance through the Java host on the
# balanced design file, against R (tests/data/statlib/design_anova_ref.txt,
# design_ttest_ref.txt) to the printed decimals; the hand-written listings
# of a one-way and a two-way analysis byte for byte; the refusals' texts.
data=$here/../data/statlib

# The rows of the analysis-of-variance table against R's, in order.
anova_matches() {
  awk -v design="$2" '
    function fix(x) { x = sprintf("%.3f", x); return x == "-0.000" ? "0.000" : x }
    FNR == NR { if ($1 == design) { k = ++rows; df[k] = $3; ss[k] = fix($4); ms[k] = fix($5)
                                    F[k] = $6 == "NA" ? "" : fix($6); p[k] = $7 == "NA" ? "" : fix($7) }
                next }
    { sub(/\r$/, "") }
    /^Source/ { table = 1; next }
    table && /^TOTAL/ { if ($3 != 29) { print "total df " $3; bad = 1 }; table = 0; next }
    table && !/^_/ {
      r++
      got = fix($2) " " $3 " " fix($4) " " (NF > 4 ? fix($5) " " fix($6) : "")
      want = ss[r] " " df[r] " " ms[r] " " (F[r] != "" ? F[r] " " p[r] : "")
      if (got != want) { print "row " r ": " got ", R " want; bad = 1 }
    }
    END { if (r != rows) { print r " rows, R " rows; bad = 1 }; exit bad }
  ' "$data/design_anova_ref.txt" "$1" || fail "$1 differs from R"
}
anova_matches design_one.out one
anova_matches design_two.out two

k=0
while read -r test value rest; do
  [[ $test == \#* ]] && continue
  if [[ $test == independent ]]; then
    read -r n1 n2 mean1 t df se p wt wdf wse wp <<<"$rest"
    awk -v want="$t $df $p $wt $wdf $wp" '
      function fix(x, d) { x = sprintf("%." d "f", x); return x == "-0.000" ? "0.000" : x }
      { sub(/\r$/, "") }
      /^EQUAL/ { got = fix($2, 3) " " fix($3, 1) " " fix($4, 3) }
      /^UNEQUAL/ { got = got " " fix($2, 3) " " fix($3, 1) " " fix($4, 3) }
      END { split(want, w, " ")
            expect = fix(w[1], 3) " " fix(w[2], 1) " " fix(w[3], 3) " " fix(w[4], 3) " " fix(w[5], 1) " " fix(w[6], 3)
            if (got != expect) { print "got " got ", R " expect; exit 1 } }
    ' "design_ind$k.out" || fail "design_ind$k.out differs from R"
    # both elements: Cases n2, Mean mean1, STD the standard errors, DF as the
    # listing prints it (both to one decimal: the pooled 28.0, Welch's 26.4)
    awk -v want="$n2 $mean1 $se $df $wse $wdf" '
      function fix(x) { return sprintf("%.3f", x) }
      /<TTESTSTAT>/ { s++ }
      s && /<(Cases|Mean|STD|DF)>/ { gsub(/<[^>]*>| /, ""); got[s] = got[s] " " $0 }
      END { split(want, w, " ")
            e[1] = " " w[1] " " fix(w[2]) " " fix(w[3]) " " sprintf("%.1f", w[4])
            e[2] = " " w[1] " " fix(w[2]) " " fix(w[5]) " " sprintf("%.1f", w[6])
            for (i = 1; i <= 2; i++) if (got[i] != e[i]) { print "got" got[i] ", want" e[i]; bad = 1 }
            exit bad || s != 2 }
    ' "design_ind$k.xml" || fail "design_ind$k.xml differs from R"
    # the XML's t, degrees of freedom and p of both rows are the listing's,
    # to its printed digits
    listed=$(awk '{ sub(/\r$/, "") } /^(EQUAL|UNEQUAL) / { print $2, $3 + 0, $4 }' "design_ind$k.out")
    stated=$(awk '/<(tStat|DF|pValue)>/ { gsub(/<[^>]*>| /, ""); v[++n] = $0 }
                  END { print v[1], v[2] + 0, v[3]; print v[4], v[5] + 0, v[6] }' "design_ind$k.xml")
    [[ $listed == "$stated" ]] || fail "design_ind$k.xml is not its listing: $stated, listed $listed"
    has "design_ind$k.log" "T-TEST DONE !"
    well_formed "design_ind$k.xml"
  else
    read -r K mean t df se p <<<"$rest"
    awk -v want="$se $t $df $p" '
      function fix(x) { x = sprintf("%.3f", x); return x == "-0.000" ? "0.000" : x }
      rule { got = fix($(NF - 3)) " " fix($(NF - 2)) " " $(NF - 1) " " fix($NF); rule = 0 }
      /^-+$/ { rule = 1 }
      END { split(want, w, " "); expect = fix(w[1]) " " fix(w[2]) " " w[3] " " fix(w[4])
            if (got != expect) { print "got " got ", R " expect; exit 1 } }
    ' "design_mat$k.out" || fail "design_mat$k.out differs from R"
    # the XML states the test value the listing prints and the test used
    awk -v value="$value" '
      /<DMean>/ { gsub(/<[^>]*>| /, ""); found = 1; if ($0 != sprintf("%.3f", value)) bad = 1 }
      END { exit bad || !found }
    ' "design_mat$k.xml" || fail "design_mat$k.xml does not state the test value $value"
    well_formed "design_mat$k.xml"
    k=$((k + 1))
  fi
done <"$data/design_ttest_ref.txt"
count console.txt "T-TEST DONE !" 6

for stem in design_one design_two anovahand_one anovahand_two; do
  well_formed "$stem.xml"
  has "$stem.log" "ANOVA IS DONE !"
done
for design in one two; do
  cmp -s "anovahand_$design.out" "$data/hand_anova_$design.out" ||
    fail "anovahand_$design.out differs from the hand-written listing: $(diff "anovahand_$design.out" "$data/hand_anova_$design.out")"
done

# refusals: matched groups of 12 and 18, a three-valued grouping variable, the
# dependent as its own factor (thirty groups of one case: analysed)
# (each a refusal, status 2, its reason at the end of its log)
has console.txt " The two groups are not the same size!"
[[ "$(tail -n 1 design_unequal.log)" == " The two groups are not the same size!" ]] ||
  fail "design_unequal.log does not end with its reason: $(cat design_unequal.log)"
[[ "$(tail -n 1 design_three.log)" == " The grouping variable has more than two values!" ]] ||
  fail "design_three.log does not end with its reason: $(cat design_three.log)"
well_formed design_unequal.xml
well_formed design_three.xml
count console.txt "The Return Value ( 2 ) from Descriptive Operation is undeclared error number" 2
lacks console.txt "Memory allocation error when doing Descriptive Operation"
