# The long-test set of the Monte Carlo EM end-to-end case and its reference
# fit. 600 cases answer 32 multiple-choice items drawn from a three-parameter
# logistic model (guessing 0.1 to 0.3), so that the normal-ogive two-parameter
# model that MCEM fits departs from the data, most of all on the easy items.
# Reference: the normal-ogive marginal likelihood, P(Y_j = 1 | t) =
# pnorm(lam_j t - tau_j), t ~ N(0, 1), by 81-point Gauss-Hermite quadrature
# (nodes from the Golub-Welsch eigenproblem), maximised by optim (BFGS with
# the analytic gradient) from four starts; standard errors from the Hessian
# of -log L there. Also -2 log L as the listing computes it at these
# estimates: the logistic model with slopes 1.7 lam and intercepts -1.7 tau
# on the program's default grid (15 points on +-4, weights the normal
# density times the spacing).
# Run from the checkout: Rscript tests/gen/mcem_longtest.R
# Writes tests/data/MCEM/longtest.dat (one case a line, one digit an item)
# and longtest_fit.txt.
out <- "tests/data/MCEM"

set.seed(1)
n <- 32
N <- 600
a <- runif(n, 0.8, 2.5)
b <- rnorm(n, 0.3, 1.1)
g <- runif(n, 0.1, 0.3)
th <- rnorm(N)
x <- sapply(1:n, function(j) as.integer(runif(N) < g[j] + (1 - g[j]) * plogis(a[j] * (th - b[j]))))

source("tests/gen/gauss_hermite.R")  # gh(n)
key <- apply(x, 1, paste, collapse = "")
tab <- table(key)
pat <- t(sapply(strsplit(names(tab), ""), as.integer))
freq <- as.vector(tab)
q <- gh(81)

# -log L and its gradient in (lam, tau)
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
f <- function(p) fg(p)$f
gr <- function(p) fg(p)$g
pc <- colMeans(x)
best <- NULL
for (s in 1:4) {
  set.seed(100 + s)
  p0 <- c(runif(n, 0.3, 1.5), -qnorm(pc) * runif(1, 1, 1.6) + rnorm(n, 0, 0.1))
  o <- optim(p0, f, gr, method = "BFGS", control = list(maxit = 5000, reltol = 1e-14))
  stopifnot(o$convergence == 0)
  cat(sprintf("start %d: -2 log L %.6f, largest gradient entry %.2e\n", s, 2 * o$value,
              max(abs(gr(o$par)))))
  if (is.null(best) || o$value < best$value) best <- o
}
se <- sqrt(diag(solve(optimHess(best$par, f, gr))))
lam <- best$par[1:n]
tau <- best$par[n + 1:n]

grid <- seq(-4, 4, length.out = 15)
wt <- dnorm(grid) * (grid[2] - grid[1])
eta <- outer(grid, 1.7 * lam) - matrix(1.7 * tau, 15, n, byrow = TRUE)
P <- plogis(eta)
listing <- -2 * sum(log(colSums(exp(log(P) %*% t(x) + log(1 - P) %*% t(1 - x)) * wt)))

writeLines(apply(x, 1, paste, collapse = ""), file.path(out, "longtest.dat"))
writeLines(c(sprintf("# item, loading, threshold and their standard errors; -2 log L %.4f", 2 * best$value),
             sprintf("listing %.3f", listing),
             sprintf("%d %.8f %.8f %.8f %.8f", 1:n, lam, tau, se[1:n], se[n + 1:n])),
           file.path(out, "longtest_fit.txt"))
