# The R figures of the Java-host scenario "undefined" (tests/statlib/checks/
# undefined.sh): calls whose figures are not defined, on the data of
# undefined.kdf (tests/statlib/make_fixtures.cpp). Run: Rscript statlib_undefined_ref.R
y <- 1:8; c5 <- rep(5, 8); g <- c(1, 1, 1, 2, 1, 1, 1, 2); w <- c(2, 5, 3, 9, 4, 1, 7, 6)
big <- c(1e308, -1e308, 1e308, 5, 1, 2, 3, 4)
show <- function(what, e) {
  r <- tryCatch(eval(e), error = function(x) conditionMessage(x))
  if (is.character(r)) cat(what, ": refused,", r, "\n")
  else cat(what, sprintf(": t %.3f df %.2f p %.3f", r$statistic, r$parameter, r$p.value), "\n")
}
show("one-sample t of a constant", quote(t.test(c5)))                     # refused
show("one-sample t of one case", quote(t.test(y[1])))                     # refused
show("paired t of y with itself", quote(t.test(y, y, paired = TRUE)))     # NaN
show("two groups of one case", quote(t.test(y[c(1, 4)] ~ g[c(1, 4)])))    # refused
show("two constant groups", quote(t.test(c5 ~ g)))                        # refused
show("Welch, a group of one case", quote(t.test(y[1:4] ~ g[1:4])))        # refused
show("pooled, a group of one case", quote(t.test(y[1:4] ~ g[1:4], var.equal = TRUE)))
show("one-sample t near 1e308", quote(t.test(big)))                       # t 0, p 1 from sd Inf
print(anova(lm(y[1:2] ~ w[1:2])))                                         # F, p NaN
cat("adjusted R-square", summary(lm(y[1:2] ~ w[1:2]))$adj.r.squared, "\n")
cat("kendall", cor(y, c5, method = "kendall"), "spearman", cor(y, c5, method = "spearman"), "\n")
cat("mean, sum, sd, quartiles, range of big:",
    sprintf("%.4g", c(mean(big), sum(big), sd(big), quantile(big), diff(range(big)))), "\n")
# Wilcoxon's p of x (1..10) against b, c, e of wilcoxon.kdf: 9 differences,
# T 0 (exact); 9, T 7 (normal, no corrections); 8, T 7 (exact)
cat("wilcoxon", sprintf("%.4f", c(2 * psignrank(0, 9), 2 * pnorm(-(22.5 - 7) / sqrt(9 * 10 * 19 / 24)),
                                  2 * psignrank(7, 8))), "\n")
