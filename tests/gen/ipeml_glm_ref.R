# ipeml_glm_ref.R: logistic fit of grouped proportions correct, the
# reference of the item logistic fit's iteration: glm(cbind(r, n - r) ~ x,
# binomial) on seven hand-made intervals (one of them empty, which has no
# proportion and is left out), with the Pearson chi-square of the fit.
# Run from the repository root: Rscript tests/gen/ipeml_glm_ref.R
# Writes tests/data/diagnostics/ipeml_glm_ref.txt.
x <- c(-1.5, -1.0, -0.5, 0.0, 0.5, 1.0, 1.5)
n <- c(12, 20, 0, 31, 25, 18, 9)
r <- c(2, 6, 0, 15, 17, 14, 8)
use <- n > 0
fit <- glm(cbind(r, n - r) ~ x, family = binomial, subset = use)
pearson <- sum(residuals(fit, type = "pearson")^2)
con <- file("tests/data/diagnostics/ipeml_glm_ref.txt", "w")
writeLines("# Written by tests/gen/ipeml_glm_ref.R; do not edit.", con)
writeLines("# x n r per interval, then intercept slope pearson", con)
for (k in seq_along(x)) writeLines(sprintf("INTERVAL %.17g %.17g %.17g", x[k], n[k], r[k]), con)
writeLines(sprintf("FIT %.17g %.17g %.17g", coef(fit)[1], coef(fit)[2], pearson), con)
close(con)
