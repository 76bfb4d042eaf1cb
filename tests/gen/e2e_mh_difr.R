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

# The same cases with omitted responses (code 9, about one in twelve), for
# the second run of tests/e2e/mh_difr. A case's total score is the sum of
# the items it answered, and each item's tables hold the cases that answered
# that item. difMH is given exactly that: per item, the cases that answered
# it, matched on that score (match = the score vector). (difMH on the data
# with NA itself counts a case that left the studied item out both in its
# "1" and in its "0" cell, since R's length(ind[x == 1]) counts the NA that
# x == 1 gives for it.) Writes
#   tests/e2e/mh_difr/files/difna.dat: as dif.dat, 9 for an omitted response
#   tests/e2e/mh_difr/files/difr_na_ref.txt: per item "item chi p delta",
#     difMH's continuity-corrected statistic, its p value and the ETS delta
ymiss <- y
ymiss[matrix(runif(length(y)) < 1 / 12, nrow(y))] <- NA
coded <- ymiss
coded[is.na(coded)] <- 9
writeLines(apply(cbind(coded, g), 1, paste, collapse = ""), file.path(dir, "difna.dat"))
score <- rowSums(ymiss, na.rm = TRUE)
out <- file(file.path(dir, "difr_na_ref.txt"), "w")
cat("# difR", as.character(packageVersion("difR")), "(tests/gen/e2e_mh_difr.R):",
    sum(rowSums(is.na(ymiss)) > 0), "of", nrow(ymiss), "cases leave an item out\n", file = out)
for (j in 1:J) {
  ok <- !is.na(ymiss[, j])
  m <- difMH(ymiss[ok, ], group = g[ok], focal.name = 2, match = score[ok], purify = FALSE,
             correct = TRUE)
  cat(sprintf("%d %.6f %.6f %.6f\n", j, m$MH[j], m$p.value[j], -2.35 * log(m$alphaMH[j])), file = out)
}
close(out)

# Groups of unequal sizes: the first 350 cases (200 of code 1, 150 of code
# 2), for the third run of tests/e2e/mh_difr. Writes
#   tests/e2e/mh_difr/files/difr_unequal_ref.txt: per item "item chi p delta"
#     of difMH on those cases
keep <- 1:350
m <- difMH(y[keep, ], group = g[keep], focal.name = 2, purify = FALSE, correct = TRUE)
out <- file(file.path(dir, "difr_unequal_ref.txt"), "w")
cat(sprintf("# difR %s (tests/gen/e2e_mh_difr.R): the first %d cases, groups of %d and %d\n",
            as.character(packageVersion("difR")), length(keep), sum(g[keep] == 1),
            sum(g[keep] == 2)), file = out)
for (j in 1:J)
  cat(sprintf("%d %.6f %.6f %.6f\n", j, m$MH[j], m$p.value[j], -2.35 * log(m$alphaMH[j])), file = out)
close(out)
