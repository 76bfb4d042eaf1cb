# mndf_ref.R: reference figures for the correlated-density factor: the
# multivariate normal density N(0, R) at a grid point divided by the product
# of standard normal densities there, from mvtnorm's dmvnorm and R's dnorm.
#
# Run from the repository root:
#   Rscript tests/gen/mndf_ref.R > tests/data/model/mndf_ref.txt
#
# Grid: 15 nodes on -4 .. 4, node q at -4 + (q - 1) * (8 / 14).
# Output: one case per line: D, the matrix R packed by rows of its lower
# triangle ((i, j), i >= j), D node numbers, the ratio with 17 significant
# digits.
suppressPackageStartupMessages(library(mvtnorm))
set.seed(20261212)
node <- function(q) -4 + (q - 1) * (8 / 14)
packed <- function(r) unlist(lapply(seq_len(nrow(r)), function(i) r[i, 1:i]))
random_cor <- function(d) {
  b <- matrix(rnorm(d * (d + 8)), d + 8, d)
  cov2cor(crossprod(b))
}
emit <- function(r, q) {
  x <- node(q)
  ratio <- exp(dmvnorm(x, sigma = r, log = TRUE) - sum(dnorm(x, log = TRUE)))
  cat(nrow(r), sprintf("%.17g", packed(r)), q,
      sprintf("%.17g", ratio), "\n", sep = " ")
}
# one dimension with a variance other than 1
for (v in c(0.5, 2.0)) for (q in c(1, 6, 12)) emit(matrix(v, 1, 1), q)
# two to five correlated dimensions, a few points each
for (d in 2:5) {
  r <- random_cor(d)
  for (k in 1:4) emit(r, sample(3:13, d, replace = TRUE))
}
# strongly correlated pair
r <- matrix(c(1, -0.85, -0.85, 1), 2, 2)
for (q in list(c(8, 8), c(4, 11), c(11, 12))) emit(r, q)
