# The multiple comparisons of mean ranks after Friedman's test, with values
# tied within cases. Under the null hypothesis each case's ranks are a random
# permutation of that case's own (average) ranks, so the variance of a rank
# sum difference is the sum over the cases of the variance of r_a - r_b over
# the k! permutations of the case's ranks. This script enumerates those
# permutations, case by case, and checks the result against the closed form
#   SE = sqrt(k (k + 1) / (6 N) * (1 - T / (N k (k^2 - 1))))
# (T the sum of t^3 - t over the runs of tied values within the cases, the
# same factor that corrects the statistic), which is sqrt(k (k + 1) / (6 N))
# without ties. Critical values: Bonferroni, two-sided, at the overall levels
# 0.1, 0.05 and 0.01 held in single precision.
#
# Writes tests/data/statlib/friedman_ties.csv (12 complete cases of four
# ratings with ties, one case fully tied, and a case with a missing value,
# 1e35, that pairwise deletion leaves out) and
# tests/data/statlib/friedman_comparisons_ref.txt, lines
#   set Fr|W|p value
#   set pair a b difference se z stars
# for the sets "tied" (friedman_ties.csv), "rounding" (R's RoundingTimes, the
# example of ?friedman.test: 22 cases, 9 with a tie) and "pairs" (a, b, c, f
# of pairs.csv, 110 complete cases without ties).
# Run from the repository root:  Rscript tests/gen/statlib_friedman_comparisons_ref.R
tied <- rbind(c(3, 3, 4, 5), c(2, 2, 2, 4), c(1, 3, 3, 4), c(2, 2, 3, 3), c(4, 4, 4, 4),
              c(1, 2, 2, 5), c(3, 2, 4, 4), c(2, 3, 3, 3), c(1, 1, 2, 2), c(3, 3, 5, 4),
              c(2, 4, 4, 4), c(1, 2, 3, 3), c(2, NA, 3, 1))
colnames(tied) <- c("a", "b", "c", "d")
csv <- format(tied, trim = TRUE)
csv[is.na(tied)] <- "1e35"
write.csv(csv, "tests/data/statlib/friedman_ties.csv", row.names = FALSE, quote = FALSE)

rounding <- matrix(c(5.40, 5.50, 5.55, 5.85, 5.70, 5.75, 5.20, 5.60, 5.50,
                     5.55, 5.50, 5.40, 5.90, 5.85, 5.70, 5.45, 5.55, 5.60,
                     5.40, 5.40, 5.35, 5.45, 5.50, 5.35, 5.25, 5.15, 5.00,
                     5.85, 5.80, 5.70, 5.25, 5.20, 5.10, 5.65, 5.55, 5.45,
                     5.60, 5.35, 5.45, 5.05, 5.00, 4.95, 5.50, 5.50, 5.40,
                     5.45, 5.55, 5.50, 5.55, 5.55, 5.35, 5.45, 5.50, 5.55,
                     5.50, 5.45, 5.25, 5.65, 5.60, 5.40, 5.70, 5.65, 5.55,
                     6.30, 6.30, 6.25), nrow = 22, byrow = TRUE)

pairs <- read.csv("tests/data/statlib/pairs.csv")
pairs[pairs > 1e30] <- NA
pairs <- as.matrix(pairs[, c("a", "b", "c", "f")])

permutations <- function(n) {
  if (n == 1) return(matrix(1, 1, 1))
  p <- permutations(n - 1)
  do.call(rbind, lapply(1:n, function(i) cbind(i, ifelse(p >= i, p + 1, p))))
}

out <- file("tests/data/statlib/friedman_comparisons_ref.txt", "w")
levels <- c(0.10000000149011612, 0.05000000074505806, 0.009999999776482582)
for (set in c("tied", "rounding", "pairs")) {
  m <- get(set)
  m <- m[complete.cases(m), , drop = FALSE]
  N <- nrow(m)
  k <- ncol(m)
  ranks <- t(apply(m, 1, rank))
  R <- colSums(ranks)
  ft <- friedman.test(m)
  Fr <- unname(ft$statistic)
  writeLines(sprintf("%s Fr %.10f", set, Fr), out)
  writeLines(sprintf("%s W %.10f", set, Fr / (N * (k - 1))), out)
  writeLines(sprintf("%s p %.10f", set, ft$p.value), out)

  P <- permutations(k)
  ties <- sum(apply(m, 1, function(x) { t <- table(x); sum(t^3 - t) }))
  closed <- sqrt(k * (k + 1) / (6 * N) * (1 - ties / (N * k * (k^2 - 1))))
  if (ties == 0) stopifnot(abs(closed - sqrt(k * (k + 1) / (6 * N))) < 1e-15)
  M <- k * (k - 1) / 2
  critical <- qnorm(levels / (2 * M), lower.tail = FALSE)
  for (a in 1:(k - 1)) for (b in (a + 1):k) {
    variance <- 0
    for (i in 1:N) {
      shuffled <- matrix(ranks[i, ][P], ncol = k)
      d <- shuffled[, a] - shuffled[, b]
      variance <- variance + mean(d^2) - mean(d)^2
    }
    se <- sqrt(variance) / N
    stopifnot(abs(se - closed) < 1e-12)
    difference <- (R[a] - R[b]) / N
    z <- if (se > 0) difference / se else 0
    writeLines(sprintf("%s pair %d %d %.10f %.10f %.10f %d", set, a, b, difference, se, z,
                       sum(abs(z) > critical)), out)
  }
}
close(out)
