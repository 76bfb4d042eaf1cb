# driver: GlmDriver
# The general linear model from the Java host on glmjava.kdf against the R
# figures of tests/gen/statlib_glm_java.R; sourced by java_host.sh.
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
