# driver: UndefinedDriver
# Figures that are not defined, against R (tests/gen/statlib_undefined_ref.R):
# where R's t.test refuses (or gives NaN) the call is refused with its cause
# and the refusal's status line, no "Done"; where R gives NA or NaN the
# listing and the XML hold NA; no listing holds nan, inf or a figure wider
# than its column. Sourced by java_host.sh.
refusal="The Return Value ( 2 ) from Descriptive Operation is undeclared error number"
section() { awk -v tag="$1" '/^=== /{on = ($2 == tag); next} /^## end/{on = 0} on' console.txt; }
refused_with() {
  local c
  c=$(section "$1")
  [[ $c == *"$2"* ]] || fail "$1: the console lacks '$2'"
  [[ $c == *"$refusal"* ]] || fail "$1: no refusal status line"
  [[ $c != *Done* && $c != *DONE* ]] || fail "$1: a success line after a refusal"
  [[ "$(tail -n 1 undefined_$1.log)" == "$2" ]] || fail "undefined_$1.log does not end with '$2'"
  lacks "undefined_$1.xml" "<tStat>"
}
refused_with tconst " The values do not vary: the t-test is not defined."
refused_with tone " Fewer than two cases: the t-test is not defined."
refused_with tpaired " The values do not vary: the t-test is not defined."
refused_with tindone " Each group has one case: the t-test is not defined."
refused_with tindconst " The values do not vary within the groups: the t-test is not defined."
refused_with hugeone " The values are too large for the t-test."
refused_with hugereg " The values are too large for their covariances to be computed."

# a group of one case: the pooled test as R's var.equal = TRUE (t -1.732,
# df 2, p 0.225); Welch's row NA, in the listing and the XML
has undefined_tgrp1.out "EQUAL                 -1.732       2.0       0.225"
has undefined_tgrp1.out "UNEQUAL                   NA        NA          NA"
has undefined_tgrp1.xml "<tStat>         -1.732</tStat>"
has undefined_tgrp1.xml "<DF>2.0</DF>"
count undefined_tgrp1.xml "<tStat>NA</tStat>" 1
count undefined_tgrp1.xml "<DF>NA</DF>" 1
count undefined_tgrp1.xml "<pValue>NA</pValue>" 1
has undefined_tgrp1.log "T-TEST DONE !"

# two cases, one predictor: no residual degrees of freedom; the residual
# mean square, F, p and the adjusted R-square NA (R: NaN), never p -1
has undefined_reg2.out "RESIDUAL                0.000     0            NA"
has undefined_reg2.out "Adjusted R-square  =        NA"
has undefined_reg2.out "Prob > F           =        NA"
has undefined_reg2.out "F(  1,     0)      =        NA"
lacks undefined_reg2.out "-1.000"
lacks undefined_reg2.xml "-1.000"
has undefined_reg2.xml "<fValue>NA</fValue>"
has undefined_reg2.xml "<pValue>NA</pValue>"

# Kendall's tau and Spearman's rho with a constant: NA (R: NA)
count undefined_rank.xml "<cell>NA</cell>" 2
count undefined_rank.out "          c        NA" 2

# values near 1e308: mean 1.25e307 and sum 1e308 as R; the sum of squares,
# SD, skewness, kurtosis and range beyond the double range NA (R: Inf); the
# quartile 2.5e307 in exponent form within its column
has undefined_hugedesc.out "1.250000e+307"
has undefined_hugedesc.out "1.000000e+308"
has undefined_hugedesc.out "2.500000e+307"
has undefined_hugedesc.log "Descript Analysis Done!"
for f in undefined_*.out undefined_*.xml; do
  grep -qiwE "nan|inf|-nan" "$f" && fail "$f holds nan or inf: $(grep -iwE 'nan|inf' "$f")"
  awk 'length($0) > 120 { exit 1 }' "$f" || [[ $f == *.xml ]] || fail "$f has a line wider than 120 columns"
done

# The Wilcoxon test's two-tailed p (tests/gen/statlib_undefined_ref.R): 9
# differences of one sign, T 0: exact, 2 psignrank(0, 9) = 0.0039 (the count
# of sign patterns, for any number of differences when T <= 2.5); 9
# differences, T 7: the normal approximation without continuity or tie
# correction, 0.0663 (exact 0.0742); 8 differences, T 7: exact,
# 2 psignrank(7, 8) = 0.1484
awk '/^Two-tail p-values of Wilcoxon/ { on = 1; next } on && NF >= 2 { p[$1] = $2 }
     END { if (p["b"] != "0.0039" || p["c"] != "0.0663" || p["e"] != "0.1484") {
             print "b " p["b"] ", c " p["c"] ", e " p["e"]; exit 1 } }' wilcoxon_wilcoxon.out \
  >wilcoxon.txt || fail "Wilcoxon p: $(cat wilcoxon.txt)"

# every XML file names the stylesheet orvex.xsl, which lies beside it and
# shows a result's figures (the t-test's as its listing prints them)
has undefined_tgrp1.xml '<?xml-stylesheet type="text/xsl" href="orvex.xsl"?>'
[[ -s orvex.xsl ]] || fail "no orvex.xsl beside the XML files"
if command -v xsltproc >/dev/null; then
  xsltproc undefined_tgrp1.xml >tgrp1.html 2>xslt.txt || fail "xsltproc: $(cat xslt.txt)"
  [[ ! -s xslt.txt ]] || fail "xsltproc: $(cat xslt.txt)"
  has tgrp1.html "-1.732"
  has tgrp1.html "TTEST4"
fi
