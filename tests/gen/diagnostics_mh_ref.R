# diagnostics_mh_ref.R: Mantel-Haenszel reference figures for the DIF tests
# of src/diagnostics. Two groups of 150 cases, eight 2PL items, items 3 and 6
# harder for group 2 (DIF); a few responses missing (9). Writes
#   tests/data/diagnostics/mh_data.txt: one case a line, group (1 or 2) then
#     the eight responses (0, 1, or 9 missing)
#   tests/data/diagnostics/mh_ref.txt: one line per item: item, |S3|,
#     chi-square, p value, common odds ratio alpha_MH (group 1 vs 2,
#     response 1 vs 0)
# A case's total score is the sum of the items it answered; item j's tables
# hold the cases that answered item j. Strata: every total score; strata of
# fewer than two cases are dropped, as stats::mantelhaen.test requires (they
# add nothing to the statistic). correct = TRUE (R drops the correction
# where |S3| < 0.5).
set.seed(20261215)
J <- 8; n <- 150
b <- c(-1.0, -0.5, 0.0, 0.3, 0.6, -0.2, 0.9, -0.8)
a <- c(1.0, 1.3, 0.9, 1.1, 0.8, 1.2, 1.0, 0.7)
sim <- function(g) {
  theta <- rnorm(n)
  shift <- if (g == 2) c(0, 0, 0.8, 0, 0, -0.7, 0, 0) else rep(0, J)
  sapply(1:J, function(j) as.integer(runif(n) < 1 / (1 + exp(-(a[j] * theta - b[j] - shift[j])))))
}
y <- rbind(sim(1), sim(2)); grp <- rep(1:2, each = n)
y[sample(length(y), 12)] <- 9L
writeLines(apply(cbind(grp, y), 1, paste, collapse = " "), "tests/data/diagnostics/mh_data.txt")
score <- rowSums(ifelse(y == 9, 0L, y))
out <- character(0)
for (j in 1:J) {
  keep <- y[, j] != 9
  tab <- table(factor(grp[keep], 1:2), factor(y[keep, j], c(1, 0)), score[keep])
  tab <- tab[, , apply(tab, 3, sum) >= 2, drop = FALSE]
  s3 <- sum(apply(tab, 3, function(t) (t[1, 2] * t[2, 1] - t[1, 1] * t[2, 2]) / sum(t)))
  m <- mantelhaen.test(tab, correct = TRUE)
  out <- c(out, sprintf("%d %.15g %.15g %.15g %.15g", j, abs(s3), m$statistic, m$p.value, m$estimate))
}
writeLines(out, "tests/data/diagnostics/mh_ref.txt")
