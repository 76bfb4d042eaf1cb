# A 2PL run leaves its outcome report beside the listing: four tabs, and a
# Parameter Estimation tab whose figures are the listing's.
run_pellam IN=model.txt LEN=4000000
expect_status 0
expect_complete_listing model.out
expect_file model.html
expect_file_line model.html '</html>'
[[ $(grep -c '^      <li><a href="#tab[1-4]">' model.html) == 4 ]] || fail "not four tabs"
for t in 1 2 3 4; do
  expect_file_line model.html "      <div id=\"tab$t\" class=\"tab_content\">"
done

# -2LOG, AIC, BIC and CAIC: the listing's fit lines, to 3 decimals.
fit_listing=$(awk '/-2 LOG LIKELIHOOD FUNCTION/ { d = $5 } / ITEM AIC / { a = $3 }
                   / ITEM BIC / { b = $3 } / ITEM CAIC / { c = $3 } END { print d, a, b, c }' model.out)
fit_report=$(awk '/<th>CAIC<\/th>/ { on = 1; next }
                  on && /<td>/ { gsub(/ *<\/?td>/, ""); v[++n] = $0; if (n == 4) exit }
                  END { print v[1], v[2], v[3], v[4] }' model.html)
[[ $fit_listing == "$fit_report" ]] || fail "fit '$fit_report', listing '$fit_listing'"

# Per item of the Parameter Estimation tab: the report's intercept is the
# listing's B negated (the listing shows -X for dichotomous items), its slope
# the listing's a, its b the listing's difficulty-form b.
awk '
  FNR == 1 { file++ }
  file == 1 && /ITEM  NAMES +TYPE +B_1 +a_1/ { mode = "B" }
  file == 1 && /ITEM  NAMES +TYPE +b_1 +a_1/ { mode = "b" }
  file == 1 && $3 == "2PL" && mode != "" { L[mode, $2] = $4; La[mode, $2] = $5 }
  file == 2 && /<div id="tab/ { tab2 = index($0, "\"tab2\"") > 0 }
  file == 2 && tab2 && match($0, /<td>ITEM[0-9]+<\/td>/) {
    name = substr($0, RSTART + 4, RLENGTH - 9); seen[name]++; want = 2; row = ""
    next
  }
  file == 2 && tab2 && want > 0 { gsub(/ *<\/?td>/, ""); row = row " " $0; want--
    if (want == 0) { split(row, v, " ")
      if (seen[name] == 1) { R["B", name] = v[1]; Ra["B", name] = v[2] }
      else { R["b", name] = v[1]; Ra["b", name] = v[2] } } }
  END {
    for (k = 1; k <= 10; k++) {
      n = "ITEM" k
      if (!((("B", n) in R) && (("b", n) in R) && (("B", n) in L) && (("b", n) in L))) {
        print "missing row of " n; exit 1 }
      if ((R["B", n] + L["B", n]) ^ 2 > 1e-12) { print n ": B " R["B", n] " vs " L["B", n]; exit 1 }
      if (R["b", n] != L["b", n]) { print n ": b " R["b", n] " vs " L["b", n]; exit 1 }
      if (Ra["B", n] != La["B", n] || Ra["b", n] != La["b", n]) { print n ": a"; exit 1 }
    }
  }' model.out model.html >.compare || fail "report and listing differ: $(cat .compare)"

# The report's name follows the listing's, in the listing's folder.
mkdir -p out.d
run_pellam IN=model.txt OUT=out.d/res.lst LEN=4000000
expect_status 0
expect_file out.d/res.html
expect_no_file res.html
