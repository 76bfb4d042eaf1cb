# driver: GlmLargeDriver
# The general linear model on 300,000 cases from the Java host: three
# models against R's drop1; sourced by java_host.sh.
source "$here/glm_large_checks.sh"
glm_large_matches glm300k 300000 g2x1 g3x1x2 g2g3
