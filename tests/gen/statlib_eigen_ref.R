# Reference eigenvalues for the statistics library's packed symmetric
# eigenvalue routines: eigen(A, symmetric = TRUE, only.values = TRUE) of
# matrices given by formulas (i, j from 1), descending.
#   kms      n = 200, 0.6^|i - j|
#   trig     n = 150, sin(0.37 i j + i + j) (indefinite)
#   hilbert  n = 10, 1 / (i + j - 1)
#   blocks   n = 9, three 3 x 3 blocks with off-diagonal 0.2, 0.5 and 0.8 on
#            the diagonal of ones, zero between blocks
#   ones     n = 5, every element 1
# Output lines: matrix k value.
# Run from the repository root:  Rscript tests/gen/statlib_eigen_ref.R
matrices <- list(
  kms = function(i, j) 0.6^abs(i - j),
  trig = function(i, j) sin(0.37 * i * j + i + j),
  hilbert = function(i, j) 1 / (i + j - 1),
  blocks = function(i, j) {
    bi <- (i - 1) %/% 3; bj <- (j - 1) %/% 3
    ifelse(i == j, 1, ifelse(bi == bj, c(0.2, 0.5, 0.8)[bi + 1], 0))
  },
  ones = function(i, j) 1 + 0 * i * j)
sizes <- c(kms = 200, trig = 150, hilbert = 10, blocks = 9, ones = 5)

out <- file("tests/data/statlib/eigen_ref.txt", "w")
writeLines("# eigenvalues of formula matrices (tests/gen/statlib_eigen_ref.R): matrix k value", out)
for (name in names(matrices)) {
  n <- sizes[[name]]
  A <- outer(1:n, 1:n, matrices[[name]])
  ev <- eigen(A, symmetric = TRUE, only.values = TRUE)$values
  for (k in seq_along(ev)) writeLines(paste(name, k, sprintf("%.17g", ev[k])), out)
}
close(out)
