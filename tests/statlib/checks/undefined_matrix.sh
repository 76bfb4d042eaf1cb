# driver: UndefinedMatrixDriver
# Every entry on degenerate data (tests/gen/statlib_degenerate_ref.R): a
# constant dependent, a perfect fit, values near 1e308, two cases, groups of
# one case (no error degrees of freedom). One row a call: the fixture, the
# tag, how the console reports it (done: the status line of a completed
# analysis; refused: the refusal's status line; none: the missing-data
# calls, which print none) and the last line of its log. A figure that is
# not defined is NA, or the call is refused with its cause: a refused call
# writes no listing, no XML result and no "Done"; no listing or XML file
# holds nan, inf, 999.999 (the old stand-in for a t over 0) or a number of
# more than 20 digits. Sourced by java_host.sh.
calls='
const|desc|done|Descript Analysis Done!
const|freq|done|Frquency Analysis Done!
const|one|refused| The values do not vary: the t-test is not defined.
const|pair|done|Paired-Samples t-test Analysis Done!
const|ind|refused| The values do not vary within the groups: the t-test is not defined.
const|ct2|done|Two way Crosstab Analysis Done!
const|ct3|done|Three way Crosstab Analysis Done!
const|an1|refused| Dependent variable is a constant!
const|an2|refused| Dependent variable is a constant!
const|fa|refused| Variable y does not vary: its correlations are not defined, and the factor analysis is not done.
const|corr|done|Correlation Analysis Done!
const|cov|done|Correlation Analysis Done!
const|reg|refused|Dependent variable is constant, so no regression is done.
const|step|refused|Dependent variable is constant, so no regression is done.
const|np|done|Nonparametric Test Done!
const|match|refused| The values do not vary: the t-test is not defined.
const|glm|refused|Dependent variable is constant!
const|mdiag|none|Missing Diagnosis Done!
perfect|desc|done|Descript Analysis Done!
perfect|freq|done|Frquency Analysis Done!
perfect|one|done|One-Sample t-test Analysis Done!
perfect|pair|done|Paired-Samples t-test Analysis Done!
perfect|ind|done|Independent-Samples t-test Analysis Done!
perfect|ct2|done|Two way Crosstab Analysis Done!
perfect|ct3|done|Three way Crosstab Analysis Done!
perfect|an1|done|One-Way ANOVA Analysis Done!
perfect|an2|done|Two-Way ANOVA Analysis Done!
perfect|fa|done|Factor Analysis Done!
perfect|corr|done|Correlation Analysis Done!
perfect|cov|done|Correlation Analysis Done!
perfect|reg|done|Standard Multiple Regression Done!
perfect|step|done|Stepwise Multiple Regression Done!
perfect|np|done|Nonparametric Test Done!
perfect|match|done|Matched-Samples t-test Analysis Done!
perfect|glm|refused| The model fits the dependent variable exactly: it leaves no residual variance to estimate.
perfect|mdiag|none|Missing Diagnosis Done!
big|desc|done|Descript Analysis Done!
big|freq|done|Frquency Analysis Done!
big|one|refused| The values are too large for the t-test.
big|pair|refused| The values are too large for the t-test.
big|ind|refused| The values are too large for the t-test.
big|ct2|done|Two way Crosstab Analysis Done!
big|ct3|done|Three way Crosstab Analysis Done!
big|an1|done|One-Way ANOVA Analysis Done!
big|an2|done|Two-Way ANOVA Analysis Done!
big|fa|done|Factor Analysis Done!
big|corr|done|Correlation Analysis Done!
big|cov|refused| The values are too large for their covariances to be computed.
big|reg|refused| The values are too large for their covariances to be computed.
big|step|refused| The values are too large for their covariances to be computed.
big|np|done|Nonparametric Test Done!
big|match|refused| The values are too large for the t-test.
big|glm|refused| Dependent variable y has values too large to be fitted: the sum of their squares exceeds the largest number.
big|mdiag|none|Missing Diagnosis Done!
two|desc|done|Descript Analysis Done!
two|freq|done|Frquency Analysis Done!
two|one|done|One-Sample t-test Analysis Done!
two|pair|done|Paired-Samples t-test Analysis Done!
two|ind|refused| Each group has one case: the t-test is not defined.
two|ct2|done|Two way Crosstab Analysis Done!
two|ct3|done|Three way Crosstab Analysis Done!
two|an1|done|One-Way ANOVA Analysis Done!
two|an2|refused|Some cells are empty!
two|fa|done|Factor Analysis Done!
two|corr|done|Correlation Analysis Done!
two|cov|done|Correlation Analysis Done!
two|reg|done|Standard Multiple Regression Done!
two|step|done|Stepwise Multiple Regression Done!
two|np|done|Nonparametric Test Done!
two|match|refused| Fewer than two cases: the t-test is not defined.
two|glm|refused| The model has 2 estimated parameters and 2 observations: its error has no degrees of freedom.
two|mdiag|none|Missing Diagnosis Done!
zerodf|desc|done|Descript Analysis Done!
zerodf|freq|done|Frquency Analysis Done!
zerodf|one|done|One-Sample t-test Analysis Done!
zerodf|pair|done|Paired-Samples t-test Analysis Done!
zerodf|ind|done|Independent-Samples t-test Analysis Done!
zerodf|ct2|done|Two way Crosstab Analysis Done!
zerodf|ct3|done|Three way Crosstab Analysis Done!
zerodf|an1|done|One-Way ANOVA Analysis Done!
zerodf|an2|refused|Some cells are empty!
zerodf|fa|done|Factor Analysis Done!
zerodf|corr|done|Correlation Analysis Done!
zerodf|cov|done|Correlation Analysis Done!
zerodf|reg|done|Standard Multiple Regression Done!
zerodf|step|done|Stepwise Multiple Regression Done!
zerodf|np|done|Nonparametric Test Done!
zerodf|match|refused| The two groups are not the same size!
zerodf|glm|refused| The model has 10 estimated parameters and 10 observations: its error has no degrees of freedom.
zerodf|mdiag|none|Missing Diagnosis Done!
bigm|em|none| The values are too large for their covariances to be computed.
bigm|mmean|none|Mean Imputation Done!
'
printf '%s' "$calls" | awk -F'|' '
  function slurp(file,   text, line) {
    text = ""
    while ((getline line < file) > 0) text = text line "\n"
    close(file)
    return text
  }
  function holds(text, part) { return index(text, part) > 0 }
  function bad(what) { printf "%s %s: %s\n", fixture, tag, what; failed = 1 }
  BEGIN {
    done = "Descriptive Operation Done"
    refusal = "The Return Value ( 2 ) from Descriptive Operation is undeclared error number"
    while ((getline line < "console.txt") > 0) {
      if (line ~ /^=== /) { current = substr(line, 5); continue }
      if (line ~ /^## /) current = ""
      if (current != "") console[current] = console[current] line "\n"
    }
  }
  NF == 4 {
    fixture = $1; tag = $2; status = $3; last = $4; ++rows
    stem = "degenerate_" fixture "_" tag
    log_ = slurp(stem ".log"); out = slurp(stem ".out"); xml = slurp(stem ".xml")
    n = split(log_, lines, "\n")
    if (lines[n - 1] != last) bad("the log ends with \"" lines[n - 1] "\", not \"" last "\"")
    c = console[fixture " " tag]
    if (status == "done" && (gsub(done, done, c) != 1 || holds(c, "Return Value")))
      bad("not one status line of a completed analysis")
    if (status == "refused" && (!holds(c, refusal) || holds(c, done)))
      bad("not the refusal status line")
    if (status == "none" && (holds(c, done) || holds(c, "Return Value")))
      bad("a status line where the call prints none")
    if (last ~ /Done!$/ && out == "") bad("no listing")
    if (last !~ /Done!$/) {
      if (holds(log_, "Done") || holds(c, "Done")) bad("a Done line after a refusal")
      if (out != "") bad("a listing after a refusal")
      if (holds(xml, "<RESULT ")) bad("an XML result after a refusal")
    }
  }
  END { if (rows != 92) { printf "%d calls checked\n", rows; failed = 1 }; exit failed }
' >matrix_check.txt || fail "degenerate calls: $(cat matrix_check.txt)"
for f in degenerate_*_*.out degenerate_*_*.xml; do
  grep -qiwE "nan|inf|-nan" "$f" && fail "$f holds nan or inf: $(grep -iwE 'nan|inf' "$f")"
  grep -qF "999.999" "$f" && fail "$f holds 999.999"
  grep -qE "[0-9]{21}" "$f" && fail "$f holds a number of more than 20 digits"
done

# values near 1e308: F and p of the analyses of variance and the standard
# deviations, skewness and kurtosis as R's of the values rescaled
# (tests/data/statlib/degenerate_ref.txt); sums of squares NA
ref=$here/../data/statlib/degenerate_ref.txt
read -r _ _ f p < <(grep '^an1 ' "$ref")
has degenerate_big_an1.out "$(printf 'g3                         NA     2            NA %8s %8s' "$f" "$p")"
for r in 1 2 3; do
  read -r _ _ f p < <(grep "^an2 $r " "$ref")
  awk -v r="$r" -v f="$f" -v p="$p" '{ sub(/\r$/, "") } /^(g2|g3|INTERACTION) +NA +[0-9]/ { if (++k == r) ok = ($(NF - 1) == f && $NF == p) }
    END { exit !ok }' degenerate_big_an2.out || fail "two-way row $r of values near 1e308: not F $f, p $p"
done
has degenerate_big_an2.out "ERROR                      NA     6            NA"
while read -r _ v sd skew kurt; do
  grep -qE "^ +[0-9]+ +$v " degenerate_big_desc.out || fail "no row of $v"
  has degenerate_big_desc.out "$sd"
  has degenerate_big_desc.out "$(printf '%12s%12s' "$skew" "$kurt")"
done < <(grep '^sd ' "$ref")
# the mean imputation's mean of values near 1e308 (R's mean, 4.64e307)
has degenerate_bigm_mmean.out "4.64e+307"

# a perfect fit: F, t, their p and Durbin-Watson NA (the residual variance is
# 0), R-square 1; the stepwise intercept step's F NA (no degrees of freedom)
has degenerate_perfect_reg.out "REGRESSION             41.449     2        20.725       NA       NA"
has degenerate_perfect_reg.out "F(  2,     9)      =        NA"
has degenerate_perfect_reg.out "Durbin-Watson Stat.=        NA"
has degenerate_perfect_reg.out "R-square           =    1.0000"
count degenerate_perfect_reg.out "     NA     NA" 3
has degenerate_perfect_step.out "REGRESSION              0.000     0            NA       NA       NA"
# no error degrees of freedom (two cases; groups of one case): F and p NA
has degenerate_two_an1.out "ERROR                   0.000     0            NA"
has degenerate_two_an1.out "g3                      2.000     1         2.000       NA       NA"
has degenerate_zerodf_an1.out "ERROR                   0.000     0            NA"
count degenerate_zerodf_an1.xml "<fValue>NA</fValue>" 1

# result arrays too short or null: the log says so last, status 2, no
# "Done", and neither array is touched; arrays long enough are filled
for tag in short stepshort null; do
  [[ "$(tail -n 1 degenerate_zerodf_$tag.log)" == \
     " The result arrays hold "*" values, not the 10 of the cases used; they were not filled." ]] ||
    fail "degenerate_zerodf_$tag.log does not end with the arrays' notice"
  lacks degenerate_zerodf_$tag.log "Done"
done
has console.txt "## short 9 -7.0 -7.0"
has console.txt "## short 10 -7.0 -7.0"
has console.txt "## stepshort 10 -7.0 -7.0"
has console.txt "## null null"
has console.txt "## null 10 -7.0 -7.0"
has degenerate_zerodf_fits.log "Standard Multiple Regression Done!"
lacks console.txt "## fits 10 -7.0"

# every XML result's nVar is the listing's "n Variables are selected"
for f in degenerate_perfect_*.out degenerate_zerodf_*.out degenerate_bigm_mmean.out; do
  listed=$(grep -oE '^ *[0-9]+  Variables are selected' "$f" | head -n 1 | awk '{ print $1 }')
  [[ -n $listed ]] || continue
  xml=$(grep -oE '<nVar>[0-9]+</nVar>' "${f%.out}.xml" | head -n 1 | tr -dc 0-9)
  [[ $xml == "$listed" ]] || fail "${f%.out}.xml: nVar $xml, the listing $listed"
done
