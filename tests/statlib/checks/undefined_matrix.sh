# driver: UndefinedMatrixDriver
# Every entry on degenerate data (tests/gen/statlib_degenerate_ref.R): a
# constant dependent, a perfect fit, values near 1e308, two cases, groups of
# one case (no error degrees of freedom). One row a call: the fixture, the
# tag, how the console reports it (done: the status line of a completed
# analysis; refused: the refusal's status line; none: the missing-data
# calls, which print none) and the last line of its log. A figure that is
# not defined is NA, or the call is refused with its cause: a refused call
# writes no listing, no XML result and no "Done" (failed: an EM estimation
# that failed on a singular matrix, its cause in the log, keeps the listing
# of the figures before the estimation with the line of the failure, and
# says no "Done"); no listing or XML file
# holds nan, inf, 999.999 (the old stand-in for a t over 0) or a number of
# more than 20 digits. A call marked open is left to the checks of its own
# entry.
# Sourced by java_host.sh.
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
none|desc|done|Descript Analysis Done!
none|freq|done|Frquency Analysis Done!
none|one|refused| Variable y has no valid value.
none|pair|refused| Variable x1 has no valid value.
none|ind|refused| Variable g2 has no valid value.
none|ct2|refused| Variable c2 has no valid value.
none|ct3|refused| Variable g2 has no valid value.
none|an1|refused| Variable g3 has no valid value.
none|an2|refused| Variable g3 has no valid value.
none|fa|refused| Variable x2 has no valid value.
none|corr|refused| Variable x2 has no valid value.
none|cov|refused| Variable x2 has no valid value.
none|reg|refused| Variable x2 has no valid value.
none|step|refused| Variable x2 has no valid value.
none|np|refused| Variable g3 has no valid value.
none|match|refused| Variable g2 has no valid value.
none|glm|refused| Variable x1 has no valid value.
none|mdiag|none| At most one used case was found.
near|desc|done|Descript Analysis Done!
near|freq|done|Frquency Analysis Done!
near|one|done|One-Sample t-test Analysis Done!
near|pair|done|Paired-Samples t-test Analysis Done!
near|ind|done|Independent-Samples t-test Analysis Done!
near|ct2|done|Two way Crosstab Analysis Done!
near|ct3|done|Three way Crosstab Analysis Done!
near|an1|done|One-Way ANOVA Analysis Done!
near|an2|done|Two-Way ANOVA Analysis Done!
near|fa|done|Factor Analysis Done!
near|corr|done|Correlation Analysis Done!
near|cov|done|Correlation Analysis Done!
near|reg|done|Standard Multiple Regression Done!
near|step|done|Stepwise Multiple Regression Done!
near|np|done|Nonparametric Test Done!
near|match|done|Matched-Samples t-test Analysis Done!
near|glm|done|General Linear Model Analysis Done!
near|mdiag|none|Missing Diagnosis Done!
tied|np2|done|Nonparametric Test Done!
near|np2|done|Nonparametric Test Done!
const|np2|done|Nonparametric Test Done!
tied|corr|done|Correlation Analysis Done!
tied|fa|done|Factor Analysis Done!
pair1|cov|done|Correlation Analysis Done!
pair1|fa|refused| The correlation of x1 and x2 is not defined (fewer than two cases in common, or no variance over them): the factor analysis is not done.
pair2|cov|done|Correlation Analysis Done!
pair2|fa|done|Factor Analysis Done!
tiny|cov|done|Correlation Analysis Done!
near|alpha1|done|Correlation Analysis Done!
const|alpha0|done|Correlation Analysis Done!
wide|desc|done|Descript Analysis Done!
wide|freq|done|Frquency Analysis Done!
wide|one|done|One-Sample t-test Analysis Done!
wide|pair|done|Paired-Samples t-test Analysis Done!
wide|ind|done|Independent-Samples t-test Analysis Done!
wide|ct2|done|Two way Crosstab Analysis Done!
wide|ct3|done|Three way Crosstab Analysis Done!
wide|an1|done|One-Way ANOVA Analysis Done!
wide|an2|done|Two-Way ANOVA Analysis Done!
wide|fa|done|Factor Analysis Done!
wide|corr|done|Correlation Analysis Done!
wide|cov|done|Correlation Analysis Done!
wide|reg|done|Standard Multiple Regression Done!
wide|step|done|Stepwise Multiple Regression Done!
wide|np|done|Nonparametric Test Done!
wide|match|done|Matched-Samples t-test Analysis Done!
wide|glm|done|General Linear Model Analysis Done!
wide|mdiag|none|Missing Diagnosis Done!
year|glm|done|General Linear Model Analysis Done!
fine|glm|done|General Linear Model Analysis Done!
pair1|glmy|refused|Grouping variable g2 is a constant.
bigm|em|none| The values are too large for their covariances to be computed.
bigm|mmean|none|Mean Imputation Done!
twin|pair|refused| The values do not vary: the t-test is not defined.
twin|pair0|refused| The values do not vary: the t-test is not defined.
twin|match|refused| The values do not vary: the t-test is not defined.
pair1|pair|refused| Fewer than two cases: the t-test is not defined.
xt|ct2|done|Two way Crosstab Analysis Done!
xt|ct3|done|Three way Crosstab Analysis Done!
xt|ct3g|done|Three way Crosstab Analysis Done!
perfect|an1s|done|One-Way ANOVA Analysis Done!
perfect|inds|done|Independent-Samples t-test Analysis Done!
perfect|matchs|done|Matched-Samples t-test Analysis Done!
perfect|an2s|done|Two-Way ANOVA Analysis Done!
const|glmc|done|General Linear Model Analysis Done!
const|ct3m|done|Three way Crosstab Analysis Done!
mall-em|em|none| Variable x2 has no valid value.
mconst-em|em|failed| The estimation failed; the working copy and MissingEM.dat were not changed.
mtwin-em|em|failed| The estimation failed; the working copy and MissingEM.dat were not changed.
mone-em|em|failed| The estimation failed; the working copy and MissingEM.dat were not changed.
mnear-em|em|none|EM Imputation Done!
mall-mmean|mmean|none| Variable x2 has no valid value.
mall-mdiag|mdiag|none|Missing Diagnosis Done!
mone-mdiag|mdiag|none|Missing Diagnosis Done!
mall-mreg|mreg|none| Variable x2 has no valid value.
mall-mregx|mregx|none| Variable x2 has no valid value.
mconst-mreg|mreg|none|Regression Imputation Done!
mtwin-mreg|mreg|none|Regression Imputation Done!
mone-mreg|mreg|none| At most one used case was found!
mnear-mreg|mreg|none|Regression Imputation Done!
mone-mmean|mmean|none|Mean Imputation Done!
mone-mreg1|mreg1|none|Regression Imputation Done!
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
  NF == 4 && $3 == "open" { ++rows; next }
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
    if (status == "failed") {
      if (holds(log_, "Done") || holds(c, "Done") || holds(out, "is done")) bad("a Done line after a failure")
      if (!holds(out, "failed because")) bad("no listing line of the failure")
    } else if (last !~ /Done!$/) {
      if (holds(log_, "Done") || holds(c, "Done")) bad("a Done line after a refusal")
      if (out != "") bad("a listing after a refusal")
      if (holds(xml, "<RESULT ")) bad("an XML result after a refusal")
    }
  }
  END { if (rows != 190) { printf "%d calls checked\n", rows; failed = 1 }; exit failed }
' >matrix_check.txt || fail "degenerate calls: $(cat matrix_check.txt)"
for f in degenerate_*_*.out degenerate_*_*.xml; do
  grep -qiwE "nan|inf|-nan" "$f" && fail "$f holds nan or inf: $(grep -iwE 'nan|inf' "$f")"
  grep -qF "999.999" "$f" && fail "$f holds 999.999"
  grep -qE "[0-9]{21}" "$f" && fail "$f holds a number of more than 20 digits"
done

# The divisor table: every division of every entry's formulas, made 0 by
# one fixture and tiny but not 0 by another (tests/gen/
# statlib_degenerate_ref.R): R's figure ({key} of degenerate_ref.txt), NA
# where R's is NaN or NA or R refuses, or the call refused with its cause
# (its log's last line; no listing, XML result or "Done", checked above).
# A new formula adds its rows here. Each row:
#   entry|divisor|zero or tiny|fixture tag|file|heading|line|field|expected
# the figure is field <field> of the first line matching the ERE <line>
# after the first line holding <heading> (from the top when empty) of
# degenerate_<fixture>_<tag>.<file>, each "|" of the file read as a blank
# (the rules of the cross-tabulations); field 0 checks the line alone.
# The general linear model's variances of the residual and of the
# intercept are 0 only with a perfect fit, which is refused; a covariate
# without spread is aliased with the intercept (R's lm: NA). Divisors
# without a tiny row: the missing-data entries' valid values of a predictor
# and the EM's valid values of a mean, whose few values leave as few
# complete cases (mone: the complete-case rows) or fit every other variable
# exactly (a singular covariance, the EM's zero rows).
# Divisors that no data make 0, each named with the reason: the two-way
# table's row and column totals, and so its expected counts (its rows and
# columns are the categories found in the cases); the cases N of CELL %
# (no case is refused, " No used cases were found."); a three-way layer's
# count (its layers are the control's categories found in the cases); the
# mutual-independence expected counts (products of marginal counts). The
# cross-tabulations print no measure of association (no phi, Cramer's V,
# lambda or gamma) whose divisor could vanish.
divisors='
doDescriptive|variance n - 1, m2 of skewness and kurtosis|zero|const desc|out|SKEWNESS|^ +1 |3|NA
doDescriptive|variance n - 1, m2 of skewness and kurtosis|zero|const desc|out|SKEWNESS|^ +1 |4|NA
doDescriptive|variance n - 1, m2 of skewness and kurtosis|tiny|near desc|out|SKEWNESS|^ +1 |3|{near_skew}
doDescriptive|variance n - 1, m2 of skewness and kurtosis|tiny|near desc|out|SKEWNESS|^ +1 |4|{near_kurt}
doDescriptive|cases of a mean|zero|none desc|out|Variable|^ +1 +y +0 |4|NA
doDescriptive|cases of a mean|tiny|two desc|out|Variable|^ +1 +y +2 |4|{two_mean_y}
doFrequency|cases of the file: CELL % and TOTAL PERCENT|zero|none freq|out||^ +TOTAL COUNTS|6|NA
doFrequency|cases of the file: CELL % and TOTAL PERCENT|tiny|near freq|out||^ +5[.]000001 |3|{near_freq_cell}
doFrequency|variance n - 1, m2 of skewness and kurtosis|zero|const freq|out||SKEWNESS:|5|NA
doFrequency|variance n - 1, m2 of skewness and kurtosis|zero|const freq|out||KURTOSIS:|4|NA
doFrequency|variance n - 1, m2 of skewness and kurtosis|tiny|near freq|out||SKEWNESS:|5|{near_skew}
doFrequency|variance n - 1, m2 of skewness and kurtosis|tiny|near freq|out||KURTOSIS:|4|{near_kurt}
doOneSample|standard error s / sqrt(n)|zero|const one|log||^ The values do not vary: the t-test is not defined.$|0|
doOneSample|standard error s / sqrt(n)|tiny|near one|out|DIFFERENCE|^ +5.000|5|{near_t_one}
doPairedSample|standard error of the differences|tiny|near pair|out|DIFFERENCE|^ +0.000|5|{near_t_pair}
doPairedSample|standard error of the differences|tiny|near pair|out|DIFFERENCE|^ +0.000|7|{near_t_pair_p}
doIndependentSample|pooled standard error|zero|const ind|log||^ The values do not vary within the groups: the t-test is not defined.$|0|
doIndependentSample|pooled standard error|tiny|near ind|out||^EQUAL |2|{near_t_ind}
doIndependentSample|pooled standard error|tiny|near ind|out||^EQUAL |4|{near_t_ind_p}
doAnovaOne|error degrees of freedom|zero|zerodf an1|out||^ERROR |4|NA
doAnovaOne|error degrees of freedom|tiny|perfect an1s|out||^g2 +[0-9]|5|{perfect_an1s_f}
doAnovaOne|error degrees of freedom|tiny|perfect an1s|out||^g2 +[0-9]|6|{perfect_an1s_p}
doAnovaOne|error mean square|zero|const an1|log||^ Dependent variable is a constant!$|0|
doAnovaOne|error mean square|tiny|near an1|out||^g3 +[0-9]|5|{near_an1_f}
doAnovaOne|error mean square|tiny|near an1|out||^g3 +[0-9]|6|{near_an1_p}
doAnovaTwo|cases of a cell|zero|two an2|log||^Some cells are empty!$|0|
doAnovaTwo|cases of a cell|zero|zerodf an2|log||^Some cells are empty!$|0|
doAnovaTwo|cases of a cell|tiny|perfect an2s|out|g2 (       1) and g3 (       2)|MEAN:|2|{perfect_y2}
doAnovaTwo|cases of a cell: its variance n - 1, m2 of skewness and kurtosis|zero|perfect an2s|out|g2 (       1) and g3 (       2)|STND. DEV.:|3|NA
doAnovaTwo|cases of a cell: its variance n - 1, m2 of skewness and kurtosis|zero|near an2|out|g2 (       1) and g3 (       1)|SKEWNESS:|5|NA
doAnovaTwo|cases of a cell: its variance n - 1, m2 of skewness and kurtosis|tiny|near an2|out|g2 (       2) and g3 (       3)|SKEWNESS:|5|{near_an2_cell_skew}
doAnovaTwo|cases of a cell: its variance n - 1, m2 of skewness and kurtosis|tiny|near an2|out|g2 (       2) and g3 (       3)|KURTOSIS:|4|{near_an2_cell_kurt}
doAnovaTwo|error mean square|zero|const an2|log||^ Dependent variable is a constant!$|0|
doAnovaTwo|error mean square|tiny|near an2|out||^g2 +[0-9]|5|{near_an2_f_1}
doAnovaTwo|error mean square|tiny|near an2|out||^g2 +[0-9]|6|{near_an2_p_1}
doAnovaTwo|error mean square|tiny|near an2|out||^g3 +[0-9]|5|{near_an2_f_2}
doAnovaTwo|error mean square|tiny|near an2|out||^g3 +[0-9]|6|{near_an2_p_2}
doAnovaTwo|error mean square|tiny|near an2|out||^INTERACTION |5|{near_an2_f_3}
doAnovaTwo|error mean square|tiny|near an2|out||^INTERACTION |6|{near_an2_p_3}
doAnovaTwo|error degrees of freedom|zero|perfect an2s|out||^ERROR |4|NA
doAnovaTwo|error degrees of freedom|zero|perfect an2s|out||^g2 +[0-9]|5|NA
doAnovaTwo|error degrees of freedom|zero|perfect an2s|out||^INTERACTION |6|NA
doAnovaTwo|error degrees of freedom|tiny|near an2|out||^g3 +[0-9]|6|{near_an2_p_2}
doNonparametric|Kruskal-Wallis tie factor N^3 - N - T|zero|const np2|out||^Kruskal-Wallis Test Statistic|5|NA
doNonparametric|Kruskal-Wallis tie factor N^3 - N - T|zero|const np2|out||^P-value for both|6|NA
doNonparametric|Kruskal-Wallis tie factor N^3 - N - T|tiny|near np2|out||^Kruskal-Wallis Test Statistic|5|{near_kw_h}
doNonparametric|Kruskal-Wallis tie factor N^3 - N - T|tiny|near np2|out||^P-value for both|6|{near_kw_p}
doNonparametric|standard error of the groups comparison|zero|const np2|out|Group  -   Group|^ +1 +2 |5|NA
doNonparametric|standard error of the groups comparison|tiny|near np2|out|Group  -   Group|^ +1 +2 |5|{near_dunn_z}
doNonparametric|Friedman tie factor Nk(k^2 - 1) - T|zero|tied np2|out||^ Kendall.s Coefficient|6|NA
doNonparametric|Friedman tie factor Nk(k^2 - 1) - T|zero|tied np2|out||^Friedman Test Statistic|5|NA
doNonparametric|Friedman tie factor Nk(k^2 - 1) - T|zero|tied np2|out|Degrees of Freedom|^P-value|3|NA
doNonparametric|Friedman tie factor Nk(k^2 - 1) - T|tiny|near np2|out||^Friedman Test Statistic|5|{near_friedman}
doNonparametric|Friedman tie factor Nk(k^2 - 1) - T|tiny|near np2|out|Degrees of Freedom|^P-value|3|{near_friedman_p}
doNonparametric|standard error of the variables comparison|zero|tied np2|out|Variable - Variable|^ +y +x1 |5|NA
doNonparametric|standard error of the variables comparison|tiny|near np2|out|Variable - Variable|^ +y +x1 |5|{near_fr_z}
doNonparametric|sign test: non-zero differences|zero|tied np2|out|Two-tail p-values of Sign|^ +x1 |2|NA
doNonparametric|sign test: non-zero differences|tiny|near np2|out|Two-tail p-values of Sign|^ +x1 |2|{near_sign_p}
doNonparametric|signed-rank test: non-zero differences|zero|tied np2|out|Two-tail p-values of Wilcoxon|^ +x1 |2|NA
doNonparametric|signed-rank test: non-zero differences|tiny|near np2|out|Two-tail p-values of Wilcoxon|^ +x1 |2|{near_wilcoxon_p}
doNonparametric|Spearman: rank variances|zero|const np|out|Spearman Rank Correlation|^ +x1 |2|NA
doNonparametric|Spearman: rank variances|tiny|near np2|out|Spearman Rank Correlation|^ +x1 |2|{near_rho}
doNonparametric|Kendall: tie-corrected pair counts|zero|const np|out|Kendall Rank Correlation|^ +x1 |2|NA
doNonparametric|Kendall: tie-corrected pair counts|tiny|near np2|out|Kendall Rank Correlation|^ +x1 |2|{near_tau}
doCorrelation|pairwise cases - 1 of a covariance|zero|pair1 cov|out|MATRIX|^ +x2 |3|NA
doCorrelation|pairwise cases - 1 of a covariance|tiny|pair2 cov|out|MATRIX|^ +x2 |3|{pair2_cov_x2_x1}
doCorrelation|standard deviations of a correlation|zero|const corr|out|MATRIX|^ +x1 |2|NA
doCorrelation|standard deviations of a correlation|tiny|near corr|out|MATRIX|^ +x1 |2|{near_r_x1_y}
doCorrelation|alpha: items - 1|zero|near alpha1|out||^ Cronbach|4|NA
doCorrelation|alpha: items - 1|tiny|near corr|out||^ Cronbach|4|{near_stdalpha}
doCorrelation|alpha: sum of the covariances|zero|const alpha0|out||^ Cronbach|4|NA
doCorrelation|alpha: sum of the covariances|zero|pair1 cov|out||^ Cronbach|4|NA
doCorrelation|alpha: sum of the covariances|tiny|tiny cov|out||^ Cronbach|4|{tiny_alpha}
doCorrelation|alpha: sum of the covariances|tiny|pair2 cov|out||^ Cronbach|4|{pair2_alpha}
doFactorAnalysis|standard deviations of a correlation|zero|const fa|log||^ Variable y does not vary: its correlations are not defined|0|
doFactorAnalysis|standard deviations of a correlation|tiny|near fa|out|Eigenvalues|^ +1 |2|{near_eigen1}
doFactorAnalysis|pairwise cases - 1 of a correlation|zero|pair1 fa|log||^ The correlation of x1 and x2 is not defined|0|
doFactorAnalysis|pairwise cases - 1 of a correlation|tiny|pair2 fa|out|FACTOR ANALYSIS|^ +x2 |3|-1.0000
doRegression|residual degrees of freedom n - p - 1|zero|two reg|out||^RESIDUAL |4|NA
doRegression|residual degrees of freedom n - p - 1|zero|two reg|out||^Adjusted R-square|4|NA
doRegression|residual degrees of freedom n - p - 1|zero|two reg|out||^F[(]|5|NA
doRegression|residual degrees of freedom n - p - 1|zero|two reg|out||^Std. Error of Est.|6|NA
doRegression|residual degrees of freedom n - p - 1|zero|two reg|out|REGRESSION COEFFICIENTS|^Intercept |3|NA
doRegression|residual degrees of freedom n - p - 1|tiny|zerodf reg|out||^F[(]|5|{zerodf_reg_f}
doRegression|residual degrees of freedom n - p - 1|tiny|zerodf reg|out||^Prob > F|5|{zerodf_reg_p}
doRegression|residual degrees of freedom n - p - 1|tiny|zerodf reg|out||^Adjusted R-square|4|{zerodf_reg_adjr2}
doRegression|residual degrees of freedom n - p - 1|tiny|zerodf reg|out||^Std. Error of Est.|6|{zerodf_reg_see}
doRegression|residual mean square (F, t)|zero|perfect reg|out||^F[(]|5|NA
doRegression|residual mean square (F, t)|zero|perfect reg|out|REGRESSION COEFFICIENTS|^ +x1 |6|NA
doRegression|residual mean square (F, t)|tiny|near reg|out||^F[(]|5|{near_reg_f}
doRegression|residual mean square (F, t)|tiny|near reg|out||^Prob > F|5|{near_reg_p}
doRegression|tolerance: 1 - R-square of a predictor on the others|zero|two reg|out||failed the tolerance test$|0|
doRegression|tolerance: 1 - R-square of a predictor on the others|zero|two reg|out|REGRESSION COEFFICIENTS|^ +x1 |2|{two_reg_b1}
doRegression|tolerance: 1 - R-square of a predictor on the others|tiny|near reg|out|REGRESSION COEFFICIENTS|^ +x1 |2|{near_reg_b1}
doRegression|tolerance: 1 - R-square of a predictor on the others|tiny|near reg|out|REGRESSION COEFFICIENTS|^ +x2 |2|{near_reg_b2}
doRegression|total sum of squares of the dependent (R-square)|zero|const reg|log||^Dependent variable is constant, so no regression is done.$|0|
doRegression|total sum of squares of the dependent (R-square)|tiny|near reg|out||^R-square|3|{near_reg_r2}
doRegression|total sum of squares of the dependent (R-square)|tiny|near reg|out||^Adjusted R-square|4|{near_reg_adjr2}
doRegressionStep|residual degrees of freedom of a step|zero|two step|out|VARIABLES TO ENTER|^ +x1 +LEAVES ZERO DEGREES OF FREEDOM$|0|
doRegressionStep|residual degrees of freedom of a step|zero|two step|out||^REGRESSION |5|NA
doRegressionStep|residual degrees of freedom of a step|tiny|zerodf step|out|VARIABLES TO ENTER|^ +x1 |2|{zerodf_step_f_x1}
doRegressionStep|residual degrees of freedom of a step|tiny|zerodf step|out|VARIABLES TO ENTER|^ +x2 |2|{zerodf_step_f_x2}
doRegressionStep|residual mean square of a step (F, F-to-enter)|zero|perfect step|out|STEP  2|^REGRESSION |5|NA
doRegressionStep|residual mean square of a step (F, F-to-enter)|tiny|near step|out|VARIABLES TO ENTER|^ +x1 |2|{near_step_f_x1}
doRegressionStep|residual mean square of a step (F, F-to-enter)|tiny|near step|out|VARIABLES TO ENTER|^ +x2 |2|{near_step_f_x2}
doRegressionStep|residual mean square of a step (F, F-to-enter)|tiny|near step|out|STEP  2|^F[(]|5|{near_step_f}
doRegressionStep|residual mean square of a step (F, F-to-enter)|tiny|near step|out|STEP  2|^ +x2 |2|{near_step_f_x2_next}
doRegressionStep|total sum of squares of the dependent (R-square)|zero|const step|log||^Dependent variable is constant, so no regression is done.$|0|
doRegressionStep|total sum of squares of the dependent (R-square)|tiny|near step|out|STEP  2|^R-square|3|{near_step_r2}
doAnovaGLM|error mean square|zero|perfect glm|log||^ The model fits the dependent variable exactly|0|
doAnovaGLM|standard error of the residual variance|zero|perfect glm|log||^ The model fits the dependent variable exactly|0|
doAnovaGLM|variance of the intercept at the origin|zero|perfect glm|log||^ The model fits the dependent variable exactly|0|
doAnovaGLM|sum of squares of a covariate about its mean|zero|const glmc|out||^c1 |4|aliased
doAnovaGLM|error mean square|tiny|near glm|out||^g3 \(g\) |6|{near_glm_f_g3}
doAnovaGLM|error mean square|tiny|near glm|out||^g3 \(g\) |7|{near_glm_p_g3}
doAnovaGLM|error mean square|tiny|wide glm|out||^g3 \(g\) |6|{wide_glm_f_g3}
doAnovaGLM|error mean square|tiny|wide glm|out||^g3 \(g\) |7|{wide_glm_p_g3}
doAnovaGLM|error mean square|tiny|wide glm|out||^Error |2|{wide_glm_sse}
doAnovaGLM|error mean square|tiny|fine glm|out||^g3 \(g\) |6|{fine_glm_f_g3}
doAnovaGLM|error mean square|tiny|fine glm|out||^x1 |5|{fine_glm_f_x1}
doAnovaGLM|sum of squares of a covariate about its mean|tiny|near glm|out||^x1 |5|{near_glm_f_x1}
doAnovaGLM|sum of squares of a covariate about its mean|tiny|near glm|out||^x1 |6|{near_glm_p_x1}
doAnovaGLM|sum of squares of a covariate about its mean|tiny|near glm|out|Estimates of Regression Parameters|^x1 |2|{near_glm_b_x1}
doAnovaGLM|sum of squares of a covariate about its mean|tiny|wide glm|out||^x1 |5|{wide_glm_f_x1}
doAnovaGLM|sum of squares of a covariate about its mean|tiny|wide glm|out||^x1 |6|{wide_glm_p_x1}
doAnovaGLM|sum of squares of a covariate about its mean|tiny|year glm|out||^x1 |5|{year_glm_f_x1}
doAnovaGLM|sum of squares of a covariate about its mean|tiny|year glm|out||^x1 |6|{year_glm_p_x1}
doAnovaGLM|sum of squares of a covariate about its mean|tiny|year glm|out|Estimates of Regression Parameters|^x1 |2|{year_glm_b_x1}
doAnovaGLM|sum of squares of a covariate about its mean|tiny|year glm|out||^Error |2|{year_glm_sse}
doAnovaGLM|variance of the intercept at the origin|tiny|near glm|out|Estimates of Regression Parameters|^Intercept |2|{near_glm_b0}
doAnovaGLM|variance of the intercept at the origin|tiny|wide glm|out|Estimates of Regression Parameters|^Intercept |2|{wide_glm_b0}
doAnovaGLM|variance of the intercept at the origin|tiny|year glm|out|Estimates of Regression Parameters|^Intercept |2|{year_glm_b0}
doAnovaGLM|variance of the intercept at the origin|tiny|near glm|out||^Intercept |5|{near_glm_f_b0}
doAnovaGLM|variance of the intercept at the origin|tiny|wide glm|out||^Intercept |5|{wide_glm_f_b0}
doAnovaGLM|variance of the intercept at the origin|tiny|year glm|out||^Intercept |5|{year_glm_f_b0}
doAnovaGLM|variance of the intercept at the origin|tiny|fine glm|out||^Intercept |5|{fine_glm_f_b0}
doAnovaGLM|standard error of the residual variance|tiny|near glm|out|Estimates of Residual Covariance|^ +1 |6|{near_glm_var_z}
doPairedSample|standard error of the differences|zero|twin pair|log||^ The values do not vary: the t-test is not defined.$|0|
doPairedSample|standard error of the differences|zero|twin pair0|log||^ The values do not vary: the t-test is not defined.$|0|
doPairedSample|pairs - 1 of the variance of the differences|zero|pair1 pair|log||^ Fewer than two cases: the t-test is not defined.$|0|
doPairedSample|pairs - 1 of the variance of the differences|tiny|two pair|out|DIFFERENCE  |^ +4.500|5|{two_t_pair}
doPairedSample|pairs - 1 of the variance of the differences|tiny|two pair|out|DIFFERENCE  |^ +4.500|7|{two_t_pair_p}
doMatchedSample|standard error of the pair differences|zero|twin match|log||^ The values do not vary: the t-test is not defined.$|0|
doMatchedSample|standard error of the pair differences|tiny|near match|out|DIFFERENCE  |^ +0.000|5|{near_t_match}
doMatchedSample|standard error of the pair differences|tiny|near match|out|DIFFERENCE  |^ +0.000|7|{near_t_match_p}
doMatchedSample|pairs - 1 of the variance of the differences|zero|two match|log||^ Fewer than two cases: the t-test is not defined.$|0|
doMatchedSample|pairs - 1 of the variance of the differences|tiny|perfect matchs|out|DIFFERENCE  |^ +[0-9]|5|{perfect_matchs_t}
doMatchedSample|pairs - 1 of the variance of the differences|tiny|perfect matchs|out|DIFFERENCE  |^ +[0-9]|7|{perfect_matchs_p}
doMatchedSample|pairs: groups of one size|zero|zerodf match|log||^ The two groups are not the same size!$|0|
doMatchedSample|pairs: groups of one size|tiny|perfect matchs|out|DIFFERENCE  |^ +[0-9]|6|{perfect_matchs_df}
doIndependentSample|pooled cases n1 + n2 - 2|zero|two ind|log||^ Each group has one case: the t-test is not defined.$|0|
doIndependentSample|pooled cases n1 + n2 - 2|tiny|zerodf ind|out||^EQUAL |2|{zerodf_t_ind}
doIndependentSample|pooled cases n1 + n2 - 2|tiny|zerodf ind|out||^EQUAL |4|{zerodf_t_ind_p}
doIndependentSample|Welch: cases - 1 of each group|zero|zerodf ind|out||^UNEQUAL |2|NA
doIndependentSample|Welch: cases - 1 of each group|zero|zerodf ind|out||^UNEQUAL |4|NA
doIndependentSample|Welch: cases - 1 of each group|tiny|perfect inds|out||^UNEQUAL |2|{perfect_inds_welch_t}
doIndependentSample|Welch: cases - 1 of each group|tiny|perfect inds|out||^UNEQUAL |3|{perfect_inds_welch_df}
doIndependentSample|Welch: separate standard error|zero|const ind|log||^ The values do not vary within the groups: the t-test is not defined.$|0|
doIndependentSample|Welch: separate standard error|tiny|near ind|out||^UNEQUAL |2|{near_t_welch}
doIndependentSample|Welch: separate standard error|tiny|near ind|out||^UNEQUAL |3|{near_t_welch_df}
doCrosstabTwo|chi-square p: (R - 1)(K - 1) degrees of freedom|zero|const ct2|out||^Pearson |2|NA
doCrosstabTwo|chi-square p: (R - 1)(K - 1) degrees of freedom|zero|const ct2|out||^Pearson |4|NA
doCrosstabTwo|chi-square p: (R - 1)(K - 1) degrees of freedom|zero|const ct2|out||^Likelihood |4|NA
doCrosstabTwo|chi-square p: (R - 1)(K - 1) degrees of freedom|tiny|xt ct2|out||^Pearson |2|{xt_pearson}
doCrosstabTwo|chi-square p: (R - 1)(K - 1) degrees of freedom|tiny|xt ct2|out||^Pearson |4|{xt_pearson_p}
doCrosstabTwo|Pearson: expected count row total x column total / N|tiny|xt ct2|out||^Likelihood |2|{xt_lr}
doCrosstabThree|ROW %: the row total in the layer|zero|xt ct3|out|c1*c2*g2 Crosstabulation|^ +ROW % +NA +NA +NA +NA *$|0|
doCrosstabThree|ROW %: the row total in the layer|tiny|xt ct3|out|2          2         0         1|^ +ROW %|3|{xt_layer2_rowpct}
doCrosstabThree|COLUMN %: the column total in the layer|zero|xt ct3|out|c1*c2*g2 Crosstabulation|^ +COLUMN % +100.00 +100.00 +NA |0|
doCrosstabThree|COLUMN %: the column total in the layer|zero|xt ct3|out|c1*c2*g2 Crosstabulation|^ +%within c2 +100.00 +100.00 +NA |0|
doCrosstabThree|COLUMN %: the column total in the layer|tiny|xt ct3|out|WHERE g2 = 1|^ +COLUMN %|4|{xt_layer2_colpct}
doCrosstabThree|EXPECTED: the count of the layer|tiny|xt ct3|out|2          2         0         1|^ +EXPECTED|2|{xt_layer2_expected}
doCrosstabThree|layer test: degrees of freedom of its rows and columns with cases|zero|xt ct3|out|WHERE g2 = 1|^Pearson |2|NA
doCrosstabThree|layer test: degrees of freedom of its rows and columns with cases|zero|xt ct3|out|WHERE g2 = 1|^Pearson |4|NA
doCrosstabThree|layer test: degrees of freedom of its rows and columns with cases|zero|xt ct3g|out|WHERE g3 = 1|^Likelihood |4|NA
doCrosstabThree|layer test: degrees of freedom of its rows and columns with cases|tiny|xt ct3|out|WHERE g2 = 2|^Pearson |2|{xt_layer2_pearson}
doCrosstabThree|layer test: degrees of freedom of its rows and columns with cases|tiny|xt ct3|out|WHERE g2 = 2|^Pearson |4|{xt_layer2_p}
doCrosstabThree|layer test: the count of the layer|tiny|xt ct3g|out|WHERE g3 = 2|^Pearson |2|{xt_g3_layer2_pearson}
doCrosstabThree|mutual independence: RKL - R - K - L + 2 degrees of freedom|zero|const ct3m|out|MUTUAL|^Pearson |2|NA
doCrosstabThree|mutual independence: RKL - R - K - L + 2 degrees of freedom|zero|const ct3m|out|MUTUAL|^Likelihood |4|NA
doCrosstabThree|mutual independence: RKL - R - K - L + 2 degrees of freedom|tiny|xt ct3|out|MUTUAL|^Pearson |2|{xt_mutual_pearson}
doCrosstabThree|mutual independence: RKL - R - K - L + 2 degrees of freedom|tiny|xt ct3|out|MUTUAL|^Pearson |3|{xt_mutual_df}
doCrosstabThree|mutual independence: RKL - R - K - L + 2 degrees of freedom|tiny|xt ct3|out|MUTUAL|^Pearson |4|{xt_mutual_p}
doCrosstabThree|mutual independence: expected count (N^2 of its divisor)|tiny|xt ct3g|out|MUTUAL|^Pearson |2|{xt_g3_mutual_pearson}
doMissingDiagnosis|standard deviations of the missing indicators|zero|mall-mdiag mdiag|out|Correlations of the Dichotomized|^ +x1 |2|NA
doMissingDiagnosis|standard deviations of the missing indicators|zero|mall-mdiag mdiag|out|Correlations of the Dichotomized|^ +x2 |2|NA
doMissingDiagnosis|standard deviations of the missing indicators|tiny|mone-mdiag mdiag|out|Correlations of the Dichotomized|^ +x2 |2|{mone_mdiag_r}
doMissingMean|valid values of a mean|zero|mall-mmean mmean|log||^ Variable x2 has no valid value.$|0|
doMissingMean|valid values of a mean|tiny|mone-mmean mmean|out||^ +1 +y |3|{mone_mean_y}
doMissingEM|valid values of a mean|zero|mall-em em|log||^ Variable x2 has no valid value.$|0|
doMissingEM|the inverse of the covariances (sweep pivots)|zero|mconst-em em|log||^ The covariance matrix is singular [(]a variable is constant|0|
doMissingEM|the inverse of the covariances (sweep pivots)|zero|mtwin-em em|log||^ The covariance matrix is singular [(]a variable is constant|0|
doMissingEM|the inverse of the covariances (sweep pivots)|zero|mone-em em|log||^ The covariance matrix is singular [(]a variable is constant|0|
doMissingEM|the inverse of the covariances (sweep pivots)|tiny|mnear-em em|out|Maximum Likelihood Estimate|^Mean |2|{mnear_em_mean_y}
doMissingRegression|valid values of the dependent|zero|mall-mreg mreg|log||^ Variable x2 has no valid value.$|0|
doMissingRegression|valid values of the dependent|tiny|mone-mreg1 mreg1|out|REGRESSION COEFFICIENTS|^Intercept |2|{mone_b0}
doMissingRegression|valid values of a predictor|zero|mall-mregx mregx|log||^ Variable x2 has no valid value.$|0|
doMissingRegression|complete cases - 1 of the covariances|zero|mone-mreg mreg|log||^ At most one used case was found!$|0|
doMissingRegression|complete cases - 1 of the covariances|tiny|mone-mreg1 mreg1|out|REGRESSION COEFFICIENTS|^ +x1 |2|{mone_b1}
doMissingRegression|complete cases - 1 of the covariances|tiny|mone-mreg1 mreg1|out||^Adjusted R-square|4|NA
doMissingRegression|tolerance: the centred sum of squares of a predictor|zero|mconst-mreg mreg|out|REGRESSION COEFFICIENTS|^Intercept |2|{mconst_b0}
doMissingRegression|tolerance: the centred sum of squares of a predictor|zero|mconst-mreg mreg|out|REGRESSION COEFFICIENTS|^ +x2 |2|{mconst_b2}
doMissingRegression|tolerance: the centred sum of squares of a predictor|zero|mtwin-mreg mreg|out|REGRESSION COEFFICIENTS|^ +x[12] |2|{mtwin_b1}
doMissingRegression|tolerance: the centred sum of squares of a predictor|tiny|mnear-mreg mreg|out|REGRESSION COEFFICIENTS|^ +x1 |2|{mnear_b}
'
ref=$here/../data/statlib/degenerate_ref.txt
printf '%s' "$divisors" | awk -F'|' -v ref="$ref" '
  BEGIN { while ((getline line < ref) > 0) { split(line, kv, " "); value[kv[1]] = kv[2] } }
  NF == 9 {
    ++rows
    split($4, ft, " ")
    file = "degenerate_" ft[1] "_" ft[2] "." $5
    want = $9
    if (want ~ /^\{.*\}$/) {
      key = substr(want, 2, length(want) - 2)
      if (!(key in value)) { printf "%s (%s, %s): no figure %s\n", $1, $2, $3, key; failed = 1; next }
      want = value[key]
    }
    on = ($6 == ""); got = ""; found = 0
    while ((getline line < file) > 0) {
      sub(/\r$/, "", line)
      gsub(/[|]/, " ", line)
      if (!on) { on = index(line, $6) > 0; continue }
      if (line ~ $7) { found = 1; split(line, f, " "); got = f[$8 + 0]; break }
    }
    close(file)
    if (!found) { printf "%s (%s, %s): %s has no line /%s/\n", $1, $2, $3, file, $7; failed = 1; next }
    if ($8 + 0 == 0) next
    if (got == want) next
    if (want != "NA" && got != "NA" && got ~ /^-?[0-9.]+$/) {
      d = got - want; if (d < 0) d = -d
      a = want < 0 ? -want : want
      if (d <= 1e-6 * a) next
    }
    printf "%s (%s, %s, %s): %s, not %s\n", $1, $2, $3, $4, got, want; failed = 1
  }
  END { if (rows < 50) { printf "%d divisor rows\n", rows; failed = 1 }; exit failed }
' >divisors.txt || fail "divisor table: $(cat divisors.txt)"

# values near 1e9, 1e15 and 1e20 (wide) in every entry's listing: no two
# figures, nor a name and a figure, run together (a word with two decimal
# points, or with a letter and a decimal point that is no exponent form);
# the descriptive figures as the XML holds them
for f in degenerate_wide_*.out; do
  tr -d '\r' <"$f" | awk -v f="$f" '{
    for (i = 1; i <= NF; ++i) {
      t = $i
      if (t ~ /[0-9]\.[0-9]*\./ ||
          (t ~ /[A-Za-z]/ && t ~ /[0-9]\.[0-9]/ && t !~ /^-?[0-9]\.[0-9]+e[-+][0-9]+$/)) {
        print f ": " $0; bad = 1
      }
    }
  } END { exit bad }' >joined.txt || fail "figures run together: $(cat joined.txt)"
done
for tag in Mean Sum SSQRE STD Median OneQRT ThirdQRT Min Max Range; do
  while read -r figure; do
    has degenerate_wide_desc.out " $figure"
  done < <(sed -n "s/^<$tag> *\([^<]*\)<\/$tag>/\1/p" degenerate_wide_desc.xml)
done
has degenerate_wide_desc.out "        12 999999999.810 11999999997.715"
has degenerate_wide_desc.out "        12 1.048819e+20   1.258583e+21   9.243437e+38"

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
# the mean imputation's mean of values near 1e308 (R's mean, 4.636364e307)
has degenerate_bigm_mmean.out "4.636364e+307"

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
