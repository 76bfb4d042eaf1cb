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
