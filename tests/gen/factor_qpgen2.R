# factor_qpgen2.R: reference figures for the dual quadratic-programming
# solver and its triangular routines, from quadprog's solve.QP (the same
# Goldfarb-Idnani method) and R's chol2inv and backsolve.
#
# Run from the repository root:
#   Rscript tests/gen/factor_qpgen2.R > tests/data/factor/qpgen2_ref.txt
#
# Output: one record per line, "<case>.<item> <nrow> <ncol> <values by
# columns>", values with 17 significant digits. Per programme case: D, d, A,
# b, meq (the problem), and either sol, value, iact, iter (solved) or ierr
# (1 inconsistent constraints, 2 D not positive definite).

suppressPackageStartupMessages(library(quadprog))
set.seed(20261212)
emit <- function(case, item, m) {
  m <- as.matrix(m)
  cat(paste0(case, ".", item), nrow(m), ncol(m),
      formatC(as.vector(m), digits = 17, format = "g"), "\n")
}
rpd <- function(n) {
  b <- matrix(rnorm(n * n), n, n)
  crossprod(b) + diag(0.5, n)
}
qp_case <- function(name, D, d, A, b, meq = 0, factorized = FALSE) {
  emit(name, "D", D)
  emit(name, "d", d)
  emit(name, "A", A)
  emit(name, "b", b)
  emit(name, "meq", meq)
  emit(name, "factorized", as.integer(factorized))
  res <- tryCatch(solve.QP(D, d, A, b, meq = meq, factorized = factorized),
                  error = function(e) conditionMessage(e))
  if (is.character(res)) {
    ierr <- if (grepl("inconsistent", res)) 1 else if (grepl("positive definite", res)) 2 else -1
    emit(name, "ierr", ierr)
  } else {
    emit(name, "ierr", 0)
    emit(name, "sol", res$solution)
    emit(name, "value", res$value)
    emit(name, "iact", if (length(res$iact) == 0 || all(res$iact == 0)) numeric(0) else res$iact)
    emit(name, "iter", res$iterations)
  }
}

# no constraint active at the unconstrained minimum
D <- rpd(4); d <- rnorm(4)
x0 <- solve(D, d)
A <- matrix(rnorm(4 * 3), 4, 3)
qp_case("free", D, d, A, drop(t(A) %*% x0) - 1)

# one active inequality
A <- cbind(c(1, 1, 1, 1))
qp_case("one", D, d, A, sum(x0) + 2)

# the example of solve.QP's documentation: several active inequalities
qp_case("doc", diag(3), c(0, 5, 0), matrix(c(-4, -3, 0, 2, 1, 0, 0, -2, 1), 3, 3), c(-8, 2, 0))

# several active inequalities, with drops along the way
for (k in 1:3) {
  n <- 5 + k
  q <- 3 * n
  D <- rpd(n); d <- rnorm(n, sd = 3)
  A <- matrix(rnorm(n * q), n, q)
  xf <- solve(D, d) + rnorm(n, sd = 2)  # a feasible point away from the minimum
  b <- drop(t(A) %*% xf) - runif(q, 0, 0.5)
  qp_case(paste0("many", k), D, d, A, b)
}

# bounds that cut the unconstrained minimum in turn (drops)
D <- matrix(c(2, 1.8, 1.8, 2), 2, 2); d <- c(4, 4)
qp_case("drop", D, d, cbind(c(-1, 0), c(0, -1), c(-1, -1)), c(-0.5, -0.5, -0.8))

# equalities first (the second violated with a positive residual)
D <- rpd(5); d <- rnorm(5)
A <- matrix(rnorm(5 * 6), 5, 6)
x0 <- solve(D, d)
b <- drop(t(A) %*% x0)
b[1] <- b[1] + 1; b[2] <- b[2] - 1; b[3:6] <- b[3:6] + c(0.5, -2, 0.3, 0.1)
qp_case("equal", D, d, A, b, meq = 2)

# the same programme from R^-1 (D already factored)
R <- chol(D)
qp_case("factored", backsolve(R, diag(5)), d, A, b, meq = 2, factorized = TRUE)

# inconsistent constraints: x1 >= 1 and -x1 >= 0
qp_case("inconsistent", diag(2), c(0, 0), cbind(c(1, 0), c(-1, 0)), c(1, 0))

# inconsistent equalities: x1 + x2 = 1 and x1 + x2 = 2
qp_case("inconsistent_eq", diag(2), c(0, 0), cbind(c(1, 1), c(1, 1)), c(1, 2), meq = 2)

# D not positive definite
qp_case("notpd", matrix(c(1, 2, 2, 1), 2, 2), c(1, 1), cbind(c(1, 0)), 0)

# shaped like a minimum-trace step: S - diag(psi) with three near-equal
# smallest eigenvalues, meq = 3 products of their eigenvectors, n bounds
# sum_i u(i,k)^2 x(i) <= lambda(k)/2 (given negated), D a quasi-Newton
# matrix, d = 1
mtf_case <- function(name, n, m, seed) {
  set.seed(seed)
  L <- matrix(runif(n * 2, 0.3, 0.8), n, 2)
  S <- tcrossprod(L); diag(S) <- 1
  psi <- 1 - rowSums(L^2) + runif(n, -0.05, 0.05)
  ev <- eigen(S - diag(psi), symmetric = TRUE)
  lam <- rev(ev$values); U <- ev$vectors[, n:1]
  cols <- NULL
  if (m > 1) for (l in 2:m) for (j in 1:(l - 1)) cols <- cbind(cols, U[, j] * U[, l])
  meq <- if (is.null(cols)) 0 else ncol(cols)
  A <- -cbind(cols, U^2)
  b <- c(rep(0, meq), -lam / 2)
  s <- runif(n, -0.1, 0.1); y <- s + runif(n, 0, 0.05)
  D <- diag(n) - tcrossprod(s) / sum(s^2) + tcrossprod(y) / sum(s * y)
  qp_case(name, D, rep(1, n), A, b, meq = meq)
}
mtf_case("mtf6", 6, 3, 11)
mtf_case("mtf9", 9, 2, 12)

# the triangular routines: R'R x = b and R^-1 for an upper Cholesky factor
M <- rpd(5)
R <- chol(M)
bb <- rnorm(5)
emit("tri", "R", R)
emit("tri", "b", bb)
emit("tri", "solve", chol2inv(R) %*% bb)
emit("tri", "rinv", backsolve(R, diag(5)))
