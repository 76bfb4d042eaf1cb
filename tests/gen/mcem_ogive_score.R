# Reference values of the normal-ogive marginal log-likelihood, its gradient
# and the per-parameter sums of squared pattern scores that the MCEM stop
# rule uses (src/MCEM/ogive_score.h), computed independently: the
# likelihood summed over the product grid (15 points on +-4 in each
# dimension, weights the normal density times the spacing, theta = L z with
# LL' = R), the derivatives by central differences of each pattern's
# log-likelihood.
# Model: P(Y_j >= k | theta) = pnorm(lambda_j' theta - tau_jk).
# Run from the checkout: Rscript tests/gen/mcem_ogive_score.R
# Writes tests/data/MCEM/ogive_score.txt: per case a line "case name rows
# items factors categories", the "loglik" line, then one line per parameter
# (every threshold and loading, the correlation of two factors): kind (tau,
# lam, rho), item (or factor), index, value, gradient, information.
out <- "tests/data/MCEM/ogive_score.txt"

read_items <- function(name, rows, n) {
  lines <- readLines(file.path("tests/data/MCEM", name))[seq_len(rows)]
  t(sapply(strsplit(lines, ""), as.integer))[, seq_len(n), drop = FALSE]
}

grid <- seq(-4, 4, length.out = 15)
wt <- dnorm(grid) * (grid[2] - grid[1])

# log L of every case (rows of x, NA missing)
case_ll <- function(x, tau, lam, R) {
  q <- ncol(lam)
  Z <- as.matrix(expand.grid(rep(list(grid), q)))
  W <- apply(as.matrix(expand.grid(rep(list(wt), q))), 1, prod)
  TH <- Z %*% t(t(chol(R)))  # rows theta_l = L z_l
  K <- ncol(tau) + 1
  ll <- matrix(0, nrow(TH), nrow(x))
  for (j in seq_len(nrow(lam))) {
    eta <- drop(TH %*% lam[j, ])
    up <- cbind(1, sapply(seq_len(K - 1), function(k) pnorm(eta - tau[j, k])), 0)
    lp <- log(up[, 1:K, drop = FALSE] - up[, 2:(K + 1), drop = FALSE])
    seen <- !is.na(x[, j])
    ll[, seen] <- ll[, seen] + lp[, x[seen, j] + 1, drop = FALSE]
  }
  log(drop(W %*% exp(ll)))
}

lines <- character()
one_case <- function(name, x, tau, lam, rho) {
  q <- ncol(lam)
  Rm <- function(r) { R <- diag(q); if (q == 2) R[1, 2] <- R[2, 1] <- r; R }
  ll0 <- case_ll(x, tau, lam, Rm(rho))
  lines <<- c(lines, sprintf("case %s %d %d %d %d", name, nrow(x), nrow(lam), q, ncol(tau) + 1),
              sprintf("loglik %.12f", sum(ll0)))
  h <- 1e-5
  emit <- function(kind, i, k, value, d) {
    lines <<- c(lines, sprintf("%s %d %d %.10f %.10e %.10e", kind, i, k, value, sum(d), sum(d^2)))
  }
  for (j in seq_len(nrow(tau))) for (k in seq_len(ncol(tau))) {
    tp <- tau; tm <- tau; tp[j, k] <- tau[j, k] + h; tm[j, k] <- tau[j, k] - h
    emit("tau", j, k, tau[j, k], (case_ll(x, tp, lam, Rm(rho)) - case_ll(x, tm, lam, Rm(rho))) / (2 * h))
  }
  for (j in seq_len(nrow(lam))) for (k in seq_len(q)) {
    lp <- lam; lm <- lam; lp[j, k] <- lam[j, k] + h; lm[j, k] <- lam[j, k] - h
    emit("lam", j, k, lam[j, k], (case_ll(x, tau, lp, Rm(rho)) - case_ll(x, tau, lm, Rm(rho))) / (2 * h))
  }
  if (q == 2)
    emit("rho", 2, 1, rho, (case_ll(x, tau, lam, Rm(rho + h)) - case_ll(x, tau, lam, Rm(rho - h))) / (2 * h))
}

# One factor, ten binary items, 300 cases; item 3 of every seventh case
# missing; parameters near the fit.
x1 <- read_items("onefactor.dat", 300, 10)
x1[seq(7, 300, by = 7), 3] <- NA
tau1 <- matrix(c(-1, -0.5, 0, 0.5, 1, -1.2, 0.3, 0.8, -0.3, 0.2) + 0.05, ncol = 1)
lam1 <- matrix(c(0.4, 0.5, 0.6, 0.7, 0.8, 0.9, 0.6, 0.5, 0.7, 0.8) * 1.1, ncol = 1)
one_case("onefactor", x1, tau1, lam1, 0)

# Two correlated factors, eight four-category items in simple structure
# but for one cross-loading, 300 cases.
x2 <- read_items("twofactor.dat", 300, 8)
tau2 <- t(sapply(1:8, function(j) c(-1.1, 0, 1.1) + 0.1 * (j - 4)))
lam2 <- matrix(0, 8, 2)
lam2[1:4, 1] <- c(0.8, 0.9, 1.1, 0.6)
lam2[5:8, 2] <- c(0.85, 0.6, 1.1, 0.7)
lam2[1, 2] <- 0.2
one_case("twofactor", x2, tau2, lam2, 0.35)

writeLines(lines, out)
