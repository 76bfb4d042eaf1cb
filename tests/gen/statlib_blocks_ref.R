# Reference figures of the covariance routine on data that fill several of
# its blocks of cases: 20011 cases of five variables, defined by formulas of
# the case number k (from 0) whose values are exact in binary, so that the
# test (covariance_test.cpp) builds the same data file:
#   x1  1e6 + k                                   sorted, far from 0
#   x2  1000 + ((7919 k) mod 1009) / 4            missing when k mod 13 = 0
#   x3  42.5                                      constant
#   x4  -50 + (k^2 mod 997) / 8                   missing code -99 when
#                                                 k mod 101 = 5, NaN when
#                                                 k mod 211 = 17
#   x5  2e5 - 3 k + ((31 k) mod 211) / 16         missing when k mod 17 = 3
# and every variable missing when k mod 1499 = 7.
# Selections: all (every case) and sel (flags for the first 19911 cases,
# case k selected when k mod 5 is not 0; later cases not selected).
#   complete  cov(x, use = "complete.obs") and the means of those cases
#   pair      over the selected cases not missing in every variable:
#             cov(x, use = "pairwise.complete.obs") (each element over the
#             cases where both are present, about their means there), the
#             variables' own means, the half-up mean of the pair counts
#   cor       cor() of the same cases (pairwise: each element from the cases
#             where both are present), x3 left out
# Output lines: set mode vars quantity i j value, vars always "blocks" (the
# layout of statlib_correlation_ref.R).
# Run from the repository root:  Rscript tests/gen/statlib_blocks_ref.R
n <- 20011
k <- 0:(n - 1)
x <- cbind(1e6 + k,
           1000 + ((7919 * k) %% 1009) / 4,
           rep(42.5, n),
           -50 + ((k * k) %% 997) / 8,
           2e5 - 3 * k + ((31 * k) %% 211) / 16)
x[k %% 13 == 0, 2] <- NA
x[k %% 101 == 5 | k %% 211 == 17, 4] <- NA
x[k %% 17 == 3, 5] <- NA
x[k %% 1499 == 7, ] <- NA
selections <- list(all = rep(TRUE, n), sel = k < n - 100 & k %% 5 != 0)

out <- file("tests/data/statlib/blocks_covariance_ref.txt", "w")
writeLines("# covariance figures over several blocks (tests/gen/statlib_blocks_ref.R)", out)
writeLines("# set mode vars quantity i j value", out)
put <- function(set, mode, what, i, j, value) {
  writeLines(paste(set, mode, "blocks", what, i, j, sprintf("%.17g", value)), out)
}
for (set in names(selections)) {
  s <- x[selections[[set]], ]
  for (mode in c("complete", "pair")) {
    if (mode == "complete") {
      y <- na.omit(s)
      C <- cov(y)
      means <- colMeans(y)
      used <- nrow(y)
      average <- used
    } else {
      y <- s[rowSums(!is.na(s)) > 0, ]
      C <- cov(y, use = "pairwise.complete.obs")
      means <- colMeans(y, na.rm = TRUE)
      used <- nrow(y)
      counts <- crossprod(!is.na(y))
      P <- ncol(y) * (ncol(y) + 1) / 2
      average <- (P + 2 * sum(counts[lower.tri(counts, diag = TRUE)])) %/% (2 * P)
    }
    put(set, mode, "used", 0, 0, used)
    put(set, mode, "average", 0, 0, average)
    for (i in seq_len(ncol(x))) {
      put(set, mode, "mean", i, 0, means[i])
      for (j in seq_len(i)) put(set, mode, "cov", i, j, C[i, j])
    }
    # correlations from each pair's cases (the constant x3 has none)
    R <- suppressWarnings(cor(y, use = if (mode == "complete") "everything" else "pairwise.complete.obs"))
    for (i in seq_len(ncol(x))) for (j in seq_len(i))
      if (i != 3 && j != 3) put(set, mode, "cor", i, j, R[i, j])
  }
}
close(out)
