# Simulated data sets of the Monte Carlo EM tests and their normal-ogive
# full-information maximum likelihood fits, computed once and stored.
# Model: item j answers at least k when lambda_j' theta + e_j > tau_jk,
# e_j ~ N(0, 1), so P(Y_j >= k | theta) = pnorm(lambda_j' theta - tau_jk);
# theta ~ N(0, R). The marginal likelihood is integrated by Gauss-Hermite
# quadrature (nodes from the Golub-Welsch eigenproblem) and maximised by optim.
# Run from the checkout: Rscript tests/gen/mcem_fiml.R
# Writes tests/data/MCEM/{onefactor,twofactor}.dat (one case a line, one
# digit per item) and {onefactor,twofactor}_fit.txt (item, loadings,
# thresholds; the factor correlation on the line "rho").
out <- "tests/data/MCEM"

source("tests/gen/gauss_hermite.R")  # gh(n)

simulate <- function(N, lam, tau, R) {
  q <- ncol(lam)
  th <- matrix(rnorm(N * q), N, q) %*% chol(R)
  ystar <- th %*% t(lam) + matrix(rnorm(N * nrow(lam)), N, nrow(lam))
  sapply(seq_len(nrow(lam)), function(j) rowSums(outer(ystar[, j], tau[j, ], ">")))
}

# -log L over the distinct patterns; TH the nodes (points x q), W weights.
negll <- function(lam, tau, pat, freq, TH, W) {
  K <- ncol(tau) + 1
  ll <- matrix(0, nrow(TH), nrow(pat))
  for (j in seq_len(nrow(lam))) {
    eta <- drop(TH %*% lam[j, ])
    up <- cbind(1, sapply(seq_len(K - 1), function(k) pnorm(eta - tau[j, k])), 0)
    pr <- pmax(up[, 1:K, drop = FALSE] - up[, 2:(K + 1), drop = FALSE], 1e-300)
    ll <- ll + log(pr)[, pat[, j] + 1, drop = FALSE]
  }
  -sum(freq * log(drop(W %*% exp(ll))))
}

fit <- function(x, q, struct, K, rho_free) {
  key <- apply(x, 1, paste, collapse = "")
  tab <- table(key)
  pat <- t(sapply(strsplit(names(tab), ""), as.integer))
  freq <- as.vector(tab)
  n <- ncol(x)
  g <- gh(if (q == 1) 61 else 25)
  Z <- as.matrix(expand.grid(rep(list(g$x), q)))
  W <- apply(as.matrix(expand.grid(rep(list(g$w), q))), 1, prod)
  unpack <- function(p) {
    lam <- matrix(0, n, q)
    lam[struct] <- p[seq_len(n)]
    tau <- matrix(p[n + seq_len(n * (K - 1))], n, K - 1)
    rho <- if (rho_free) 0.999 * tanh(p[length(p)]) else 0
    R <- diag(q)
    if (q == 2) R[1, 2] <- R[2, 1] <- rho
    list(lam = lam, tau = tau, R = R, rho = rho)
  }
  f <- function(p) {
    u <- unpack(p)
    negll(u$lam, u$tau, pat, freq, Z %*% chol(u$R), W)
  }
  cum <- sapply(1:(K - 1), function(k) colMeans(x >= k))
  p0 <- c(rep(0.7, n), -qnorm(cum) * sqrt(1.49), if (rho_free) 0.3)
  o <- optim(p0, f, method = "BFGS", control = list(maxit = 1000, reltol = 1e-12))
  stopifnot(o$convergence == 0)
  u <- unpack(o$par)
  list(lam = u$lam, tau = u$tau, rho = u$rho, m2ll = 2 * o$value)
}

write_set <- function(name, x, ft, q) {
  writeLines(apply(x, 1, paste, collapse = ""), file.path(out, paste0(name, ".dat")))
  lines <- sprintf("%d %s %s", seq_len(nrow(ft$lam)),
                   apply(ft$lam, 1, function(v) paste(sprintf("%.8f", v), collapse = " ")),
                   apply(ft$tau, 1, function(v) paste(sprintf("%.8f", v), collapse = " ")))
  writeLines(c(sprintf("# item, %d loadings, thresholds; -2 log L %.4f", q, ft$m2ll), lines,
               sprintf("rho %.8f", ft$rho)), file.path(out, paste0(name, "_fit.txt")))
}

set.seed(20261213)
lam1 <- matrix(c(0.4, 0.5, 0.6, 0.7, 0.8, 0.9, 0.6, 0.5, 0.7, 0.8), ncol = 1)
tau1 <- matrix(c(-1, -0.5, 0, 0.5, 1, -1.2, 0.3, 0.8, -0.3, 0.2), ncol = 1)
x1 <- simulate(2000, lam1, tau1, diag(1))
f1 <- fit(x1, 1, matrix(TRUE, 10, 1), 2, FALSE)
write_set("onefactor", x1, f1, 1)

lam2 <- cbind(c(0.7, 0.9, 1.0, 0.6, 0, 0, 0, 0), c(0, 0, 0, 0, 0.8, 0.6, 1.1, 0.7))
tau2 <- t(sapply(c(0, 0.3, -0.3, 0.5, -0.5, 0.2, 0, -0.2), function(s) c(-1, 0, 1) + s))
R2 <- matrix(c(1, 0.4, 0.4, 1), 2)
x2 <- simulate(1000, lam2, tau2, R2)
f2 <- fit(x2, 2, lam2 != 0, 4, TRUE)
write_set("twofactor", x2, f2, 2)
