# Mantel-Haenszel DIF figures of difR's difMH and R's mantelhaen.test for
# tests/e2e/mh_difr. Two groups of 200 simulated 2PL cases on ten items, the
# focal group (code 2) half a unit lower; item 3 harder and item 7 easier for
# the focal group. Many cases score 0 or 1. Writes
#   tests/e2e/mh_difr/files/dif.dat: ten responses and the group code a line
#   tests/e2e/mh_difr/files/difr_ref.txt: per item "item chi p delta mh":
#     difMH's continuity-corrected statistic, its p value, the ETS delta
#     -2.35 ln alphaMH that difR prints as deltaMH, and mantelhaen.test's
#     statistic over the total score strata of two or more cases
# Run from the checkout: Rscript tests/gen/e2e_mh_difr.R
suppressPackageStartupMessages(library(difR))
set.seed(20261214)
J <- 10; n <- 200
a <- c(1.2, 0.9, 1.1, 1.4, 0.8, 1.0, 1.3, 0.9, 1.1, 1.0)
b <- c(-0.5, 0.0, 0.3, 0.8, 1.2, 0.5, 0.2, 1.5, 0.9, 0.6)
sim <- function(mu, shift) {
  theta <- rnorm(n, mu)
  sapply(1:J, function(j) as.integer(runif(n) < plogis(a[j] * (theta - b[j] - shift[j]))))
}
y <- rbind(sim(0, rep(0, J)), sim(-0.5, c(0, 0, 0.8, 0, 0, 0, -0.7, 0, 0, 0)))
g <- rep(1:2, each = n)
dir <- "tests/e2e/mh_difr/files"
writeLines(apply(cbind(y, g), 1, paste, collapse = ""), file.path(dir, "dif.dat"))
colnames(y) <- paste0("ITEM", 1:J)
m <- difMH(y, group = g, focal.name = 2, purify = FALSE, correct = TRUE)
tot <- rowSums(y)
out <- file(file.path(dir, "difr_ref.txt"), "w")
cat("# difR", as.character(packageVersion("difR")), "and stats::mantelhaen.test",
    "(tests/gen/e2e_mh_difr.R); total scores 0 and 1:", sum(tot <= 1), "cases\n", file = out)
for (j in 1:J) {
  tab <- table(factor(g, 1:2), factor(y[, j], c(1, 0)), tot)
  tab <- tab[, , apply(tab, 3, sum) >= 2, drop = FALSE]
  mh <- mantelhaen.test(tab, correct = TRUE)$statistic
  cat(sprintf("%d %.6f %.6f %.6f %.6f\n", j, m$MH[j], m$p.value[j], -2.35 * log(m$alphaMH[j]), mh), file = out)
}
close(out)
