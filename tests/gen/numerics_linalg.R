# numerics_linalg.R: reference figures for the linear-algebra routines of the
# numerical library (inverses, determinants, Cholesky, QR, SVD, symmetric
# eigenproblem), computed with R's own solve, chol, qr, svd and eigen.
#
# Run from the repository root:
#   Rscript tests/gen/numerics_linalg.R > tests/data/numerics/linalg_ref.txt
#
# Output: one record per line, "<case>.<item> <nrow> <ncol> <values by columns>",
# values written with 17 significant digits.

set.seed(20240601)
emit <- function(case, item, m) {
  m <- as.matrix(m)
  cat(paste0(case, ".", item), nrow(m), ncol(m),
      formatC(as.vector(m), digits = 17, format = "g"), "\n")
}
sym_cases <- list()
# random symmetric positive definite
for (n in c(3, 6, 9)) {
  b <- matrix(rnorm(n * n), n, n)
  sym_cases[[paste0("pd", n)]] <- crossprod(b) + diag(0.5, n)
}
# near-singular: nearly collinear columns
b <- matrix(rnorm(5 * 5), 5, 5)
b[, 5] <- b[, 4] + 1e-5 * rnorm(5)
sym_cases[["near5"]] <- crossprod(b)
# rank-deficient: order 6, rank 3
b <- matrix(rnorm(6 * 3), 6, 3)
sym_cases[["rank6"]] <- b %*% t(b)

for (case in names(sym_cases)) {
  a <- sym_cases[[case]]
  n <- nrow(a)
  emit(case, "A", a)
  e <- eigen(a, symmetric = TRUE)
  emit(case, "eigval", e$values)
  emit(case, "eigvec", e$vectors)
  emit(case, "sv", svd(a)$d)
  if (!startsWith(case, "rank")) {
    emit(case, "inv", solve(a))
    emit(case, "logdet", determinant(a, logarithm = TRUE)$modulus)
    emit(case, "chol", chol(a))
  } else {
    emit(case, "rank", qr(a)$rank)
  }
}

# general rectangular matrices for QR and SVD
for (dims in list(c(7, 4), c(3, 5))) {
  n <- dims[1]; p <- dims[2]
  x <- matrix(rnorm(n * p), n, p)
  case <- paste0("gen", n, "x", p)
  emit(case, "X", x)
  s <- svd(x, nu = n, nv = p)
  emit(case, "sv", s$d)
  emit(case, "u", s$u[, seq_len(min(n, p)), drop = FALSE])
  emit(case, "v", s$v[, seq_len(min(n, p)), drop = FALSE])
  q <- qr(x)
  emit(case, "qrR", qr.R(q))
  if (n > p) {
    y <- rnorm(n)
    emit(case, "y", y)
    emit(case, "coef", qr.coef(q, y))
    emit(case, "resid", qr.resid(q, y))
  }
}
