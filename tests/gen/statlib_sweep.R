# Reference inverses and log determinants of random positive definite
# matrices for the sweep operator's tests (a full sweep gives -A^-1 and
# log det A). Each block: "matrix n", n rows of A, "inverse", n rows of
# solve(A), "logdet" and log(det(A)) from determinant().
# Run from the repository root:  Rscript tests/gen/statlib_sweep.R
set.seed(20261213)
out <- "tests/data/statlib/sweep_ref.txt"
lines <- character()
row <- function(v) paste(sprintf("%.17g", v), collapse = " ")
for (n in c(1, 3, 5, 8)) {
  X <- matrix(rnorm(n * (n + 4)), n + 4, n)
  A <- crossprod(X) + diag(runif(n, 0.1, 2), n)
  lines <- c(lines, sprintf("matrix %d", n), apply(A, 1, row), "inverse",
             apply(solve(A), 1, row), "logdet",
             sprintf("%.17g", as.numeric(determinant(A, logarithm = TRUE)$modulus)))
}
writeLines(lines, out)
