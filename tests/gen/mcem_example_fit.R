# The normal-ogive maximum of the MCEM example (examples/mcem.txt on
# examples/mcem.dat) and the figures the listing gives there, for the
# example's end-to-end check.
# Model: P(x_j = 1 | theta) = pnorm(lambda_j theta - tau_j), theta ~ N(0, 1);
# the marginal likelihood by 61-point Gauss-Hermite quadrature (nodes from
# the Golub-Welsch eigenproblem), maximised by optim (BFGS, analytic
# gradient). Also -2 log L as the listing computes it at these estimates:
# the logistic model with slopes 1.7 lambda and intercepts -1.7 tau on the
# program's default grid (15 points on +-4, weights the normal density times
# the spacing).
# Run from the checkout: Rscript tests/gen/mcem_example_fit.R
# Writes tests/data/MCEM/example_fit.txt.
source("tests/gen/gauss_hermite.R")  # gh(n)
lines <- readLines("examples/mcem.dat")
x <- t(sapply(strsplit(lines, ""), as.integer))
n <- ncol(x)
key <- apply(x, 1, paste, collapse = "")
tab <- table(key)
pat <- t(sapply(strsplit(names(tab), ""), as.integer))
freq <- as.vector(tab)
q <- gh(61)

fg <- function(p) {
  lam <- p[1:n]
  tau <- p[n + 1:n]
  eta <- outer(q$x, lam) - matrix(tau, length(q$x), n, byrow = TRUE)
  lp1 <- pnorm(eta, log.p = TRUE)
  lp0 <- pnorm(eta, lower.tail = FALSE, log.p = TRUE)
  ll <- lp1 %*% t(pat) + lp0 %*% t(1 - pat)
  m <- apply(ll, 2, max)
  L <- exp(t(t(ll) - m)) * q$w
  s <- colSums(L)
  post <- t(t(L) / s)
  h1 <- exp(dnorm(eta, log = TRUE) - lp1)
  h0 <- -exp(dnorm(eta, log = TRUE) - lp0)
  de <- h1 * (post %*% (freq * pat)) + h0 * (post %*% (freq * (1 - pat)))
  list(f = -sum(freq * (log(s) + m)), g = c(-colSums(de * q$x), colSums(de)))
}
o <- optim(c(rep(0.7, n), -qnorm(colMeans(x)) * 1.2), function(p) fg(p)$f, function(p) fg(p)$g,
           method = "BFGS", control = list(maxit = 5000, reltol = 1e-14))
stopifnot(o$convergence == 0, max(abs(fg(o$par)$g)) < 1e-4)
lam <- o$par[1:n]
tau <- o$par[n + 1:n]

grid <- seq(-4, 4, length.out = 15)
wt <- dnorm(grid) * (grid[2] - grid[1])
eta <- outer(grid, 1.7 * lam) - matrix(1.7 * tau, 15, n, byrow = TRUE)
P <- plogis(eta)
listing <- -2 * sum(freq * log(colSums(exp(log(P) %*% t(pat) + log(1 - P) %*% t(1 - pat)) * wt)))

writeLines(c(sprintf("# item, loading, threshold at the normal-ogive maximum; -2 log L %.4f", 2 * o$value),
             sprintf("listing %.3f", listing),
             sprintf("%d %.8f %.8f", 1:n, lam, tau)),
           "tests/data/MCEM/example_fit.txt")
