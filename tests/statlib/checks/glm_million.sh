# driver: GlmLargeDriver
# release_only
# The general linear model on a million cases from the Java host: two
# models against R's drop1; sourced by java_host.sh.
source "$here/glm_large_checks.sh"
glm_large_matches glm1m 1000000 g2x1 g2g3
