# estimate_notes_data.R: the data of the end-to-end case estimate_notes,
# whose listings are read back through the formulas of their closing notes.
#   bin.dat   500 cases, six dichotomous items (0/1) of a 3PL with lower
#             asymptote 0.15
#   poly.dat  500 cases, five items of three categories (written 1..3) of a
#             generalised partial credit model
# Run from the repository root: Rscript tests/gen/estimate_notes_data.R
set.seed(20261214)
N <- 500
theta <- rnorm(N)
a <- c(0.8, 1.2, 1.6, 1.0, 1.4, 1.8); b <- c(-1.2, -0.6, 0, 0.4, 0.8, 1.2)
p <- sapply(1:6, function(j) 0.15 + 0.85 * plogis(a[j] * (theta - b[j])))
bin <- (matrix(runif(N * 6), N) < p) * 1L
writeLines(apply(bin, 1, paste, collapse = ""), "tests/e2e/estimate_notes/files/bin.dat")

ap <- c(0.7, 1.0, 1.3, 1.6, 1.1); d1 <- c(-1.0, -0.5, 0, 0.3, -0.2); d2 <- d1 + 0.8
poly <- sapply(1:5, function(j) {
  z <- cbind(0, ap[j] * (theta - d1[j]), ap[j] * (2 * theta - d1[j] - d2[j]))
  P <- exp(z) / rowSums(exp(z))
  u <- runif(N)
  1L + (u > P[, 1]) + (u > P[, 1] + P[, 2])
})
writeLines(apply(poly, 1, paste, collapse = ""), "tests/e2e/estimate_notes/files/poly.dat")
