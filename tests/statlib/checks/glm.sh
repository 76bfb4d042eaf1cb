# driver: GlmDriver
# The general linear model from the Java host on glmjava.kdf against the R
# figures of tests/gen/statlib_glm_java.R, and on glmaliased.kdf against
# those of tests/gen/statlib_glm_aliased.R; sourced by java_host.sh.
data=$here/../data/statlib
while IFS= read -r line; do has glmjava_glm.out "$line"; done <"$data/glm_java_ref.txt"
has glmjava_glm.out "4  Variables are selected from file   glmjava.kdf"
has glmjava_glm.out " Final status .............................. Convergence"
has glmjava_glm.out "    2          0 "
lacks glmjava_glm.out "    3          0 "
lacks glmjava_glm.out "Minimum tolerance"
has glmjava_glm.log "ANOVA IS DONE !"
[[ "$(tail -n 1 glmjava_glm.log)" == "General Linear Model Analysis Done!" ]] ||
  fail "glmjava_glm.log does not close with the operation's line"
well_formed glmjava_glm.xml
count glmjava_glm.xml "<RESULT RTYPE=\"GENSTAT\">" 1
for tag in "<nVar>4</nVar>" "<nCases>40</nCases>" "<FileName>\"glmjava.kdf\"</FileName>" \
  "<VarQuality>" "<IterLik>" "<ANOVASTAT>" "<WaldTestTable>" "<RegParaTbl>" "<CovParaTbl>"; do
  has glmjava_glm.xml "$tag"
done
lacks glmjava_glm.xml "dCovTol"
has glmjava_nofac.log " You must select at least one independent variable."
same glmjava_nofac.out ""
lacks glmjava_nofac.xml "<RESULT RTYPE"
# Aliased columns are left out as R's lm leaves them out: no estimate, no
# test, not counted in the error degrees of freedom or the AIC.
while read -r tag line; do has "glmaliased_$tag.out" "$line"; done <"$data/glm_aliased_ref.txt"
# The XML holds what the listing holds: the word, no figure.
for tag in alias cell; do
  has "glmaliased_$tag.out" " Final status .............................. Convergence"
  has "glmaliased_$tag.xml" "<Value>aliased</Value>"
  lacks "glmaliased_$tag.xml" ">NA<"
  well_formed "glmaliased_$tag.xml"
done
has glmaliased_alias.xml "<ChiSquare>aliased</ChiSquare>"
# A constant dependent is refused, and the log says why.
has glmaliased_flat.log "Dependent variable is constant!"
has console.txt "The Return Value ( 2 ) from Descriptive Operation is undeclared error number"
same glmaliased_flat.out ""
# Data the fit cannot take is refused with its cause: no listing, no
# result in the XML, no closing line.
while IFS='|' read -r stem cause; do
  [[ "$(tail -n 1 "${stem}_fit.log")" == "$cause" ]] ||
    fail "${stem}_fit.log does not end with its cause: $(tail -n 1 "${stem}_fit.log")"
  same "${stem}_fit.out" ""
  lacks "${stem}_fit.xml" "<RESULT "
done <<'CAUSES'
glmexact| The model fits the dependent variable exactly: it leaves no residual variance to estimate.
glmtwo| The model has 2 estimated parameters and 2 observations: its error has no degrees of freedom.
glmtiny| Dependent variable y varies too little in size to be fitted: the sum of its squared deviations falls below the smallest number.
glmbig| Dependent variable y has values too large to be fitted: the sum of their squares exceeds the largest number.
glmhuge| Covariate x has values too large to be fitted beside the variance of the dependent variable.
CAUSES
# A mean far from 0 beside a small spread is no constant.
has glmnear_fit.out " Final status .............................. Convergence"
[[ "$(tail -n 1 glmnear_fit.log)" == "General Linear Model Analysis Done!" ]] ||
  fail "glmnear_fit.log does not close with the operation's line"
count console.txt "The Return Value ( 2 ) from Descriptive Operation is undeclared error number" 7
