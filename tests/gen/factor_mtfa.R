# factor_mtfa.R: reference figures for minimum-trace factor analysis and the
# greatest lower bound, by semidefinite programming with Rcsdp (CSDP):
#   minimum trace: maximise sum(psi) subject to S - diag(psi) >= 0 (psi free)
#   glb:           psych::glb.algebraic, the same with 0 <= psi <= diag(S)
#
# Run from the repository root:
#   Rscript tests/gen/factor_mtfa.R > tests/data/factor/mtfa_ref.txt
#
# Output: one record per line, "<case>.<item> <nrow> <ncol> <values by
# columns>", values with 17 significant digits. Minimum-trace cases "mtf_*":
# S, psi, sumpsi, mineig (smallest eigenvalue of S - diag(psi)). Bound cases
# "glb_*": S, glb, psi.

suppressPackageStartupMessages({
  library(Rcsdp)
  library(psych)
})
set.seed(20261213)
emit <- function(case, item, m) {
  m <- as.matrix(m)
  cat(paste0(case, ".", item), nrow(m), ncol(m),
      formatC(as.vector(m), digits = 17, format = "g"), "\n")
}
# max sum(psi) s.t. S - diag(psi) psd: with t = diag(S) - psi, minimise
# sum(t) s.t. (S - diag(diag(S))) + diag(t) psd, CSDP's dual form.
mtfa_sdp <- function(S) {
  p <- ncol(S)
  C <- list(diag(diag(S)) - S)
  A <- lapply(1:p, function(i) { b <- rep(0, p); b[i] <- 1; list(diag(b)) })
  res <- csdp(C, A, rep(1, p), list(type = "s", size = p),
              control = csdp.control(printlevel = 0))
  stopifnot(res$status == 0)
  diag(S) - res$y
}
factor_sample <- function(nobs, L, uniq) {
  p <- nrow(L)
  f <- matrix(rnorm(nobs * ncol(L)), nobs, ncol(L))
  f %*% t(L) + matrix(rnorm(nobs * p), nobs, p) %*% diag(sqrt(uniq))
}
mtf_case <- function(name, S) {
  psi <- mtfa_sdp(S)
  emit(name, "S", S)
  emit(name, "psi", psi)
  emit(name, "sumpsi", sum(psi))
  emit(name, "mineig", min(eigen(S - diag(psi), symmetric = TRUE)$values))
}

# a 3 x 3 correlation matrix
mtf_case("mtf_cor3", matrix(c(1, 0.5, 0.4, 0.5, 1, 0.3, 0.4, 0.3, 1), 3, 3))
# a covariance matrix of 6 variables, two factors
L <- cbind(c(0.8, 0.7, 0.6, 0.1, 0.2, 0.0), c(0.1, 0.0, 0.2, 0.7, 0.6, 0.8))
X <- factor_sample(300, L, c(0.3, 0.5, 0.6, 0.4, 0.5, 0.3)) %*% diag(c(1, 2, 0.5, 3, 1.5, 1))
mtf_case("mtf_cov6", cov(X))
# a sample correlation matrix of 8 variables, one factor
X <- factor_sample(200, cbind(seq(0.4, 0.8, length.out = 8)), rep(0.5, 8))
mtf_case("mtf_cor8", cor(X))
# a covariance matrix of 12 variables, three factors
L <- matrix(0, 12, 3); L[1:4, 1] <- 0.7; L[5:8, 2] <- 0.6; L[9:12, 3] <- 0.8; L[, 1] <- L[, 1] + 0.2
X <- factor_sample(500, L, runif(12, 0.2, 0.6)) %*% diag(runif(12, 0.5, 2))
mtf_case("mtf_cov12", cov(X))
# a correlation matrix of 6 variables that is not positive definite
# (smallest eigenvalue about -0.04)
Q <- qr.Q(qr(matrix(rnorm(36), 6, 6)))
R <- cov2cor(Q %*% diag(c(2.6, 1.2, 0.9, 0.7, 0.6, -0.05)) %*% t(Q))
R <- (R + t(R)) / 2
stopifnot(min(eigen(R)$values) < -0.01)
mtf_case("mtf_notpd6", R)
# a correlation matrix of 5 variables that is not positive definite and
# whose solution has sum(psi) < -0.01 1'S1: the fit index stays above 1.01
R <- matrix(c(1, 0.9, 0.7, 0.1, 0.3,
              0.9, 1, 0.3, 0.5, 0.2,
              0.7, 0.3, 1, 0.6, 0.4,
              0.1, 0.5, 0.6, 1, 0.8,
              0.3, 0.2, 0.4, 0.8, 1), 5, 5)
stopifnot(min(eigen(R)$values) < 0)
mtf_case("mtfx_notpd5", R)

glb_case <- function(name, S) {
  g <- glb.algebraic(S)
  emit(name, "S", S)
  emit(name, "glb", g$glb)
  emit(name, "psi", diag(S) - g$solution)
}
glb_case("glb_cov4", matrix(c(4, 2, 1.5, 1, 2, 3, 1.2, 0.8, 1.5, 1.2, 2, 0.6, 1, 0.8, 0.6, 1.5), 4, 4))
X <- factor_sample(250, cbind(c(0.8, 0.7, 0.6, 0.5, 0.4, 0.7)), rep(0.5, 6)) %*% diag(c(1, 2, 1, 0.5, 1.5, 1))
glb_case("glb_cov6", cov(X))
L <- cbind(c(0.7, 0.6, 0.7, 0.1, 0.2, 0.1, 0.5), c(0.1, 0.2, 0.0, 0.7, 0.6, 0.7, 0.4))
X <- factor_sample(400, L, rep(0.4, 7)) %*% diag(c(2, 1, 1.5, 1, 0.7, 1.2, 1))
glb_case("glb_cov7", cov(X))
# not positive semidefinite: an eigenvalue of -0.5
Q <- qr.Q(qr(matrix(rnorm(16), 4, 4)))
S <- Q %*% diag(c(3, 1.5, 0.8, -0.5)) %*% t(Q)
S <- (S + t(S)) / 2
emit("glbbad_4", "S", S)
