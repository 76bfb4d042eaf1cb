# legacy_mmlr_ref.R: the maximum of the older one-dimensional likelihood on
# the data of the end-to-end case mml_2pl, with standard errors.
#
# The likelihood: the default grid of 15 nodes on -4 .. 4 with the weights
# dnorm(node) * spacing normalised to sum 1, P = 1 / (1 + exp(-a (theta - b))) (no floor, no
# cap), -2 log L = -2 sum_cases log(sum_q w_q prod_j P or 1 - P). It is
# maximised by optim (BFGS, then Nelder-Mead and BFGS again from the result);
# the standard errors are the square roots of the diagonal of the inverse of
# numDeriv::hessian of -log L at the maximum.
#
# Run from the repository root: Rscript tests/gen/legacy_mmlr_ref.R
# Writes tests/data/legacy/mmlr_ref.txt: the line "m2ll" with -2 log L, then
# one line per item: item, b, a, se(b), se(a).
library(numDeriv)
nodes <- seq(-4, 4, length.out = 15)
w <- dnorm(nodes) * (nodes[2] - nodes[1])
w <- w / sum(w)  # the grid's weights sum to 1
lines <- readLines("tests/e2e/mml_2pl/files/items.dat")
y <- t(sapply(lines, function(l) as.integer(strsplit(substr(l, 1, 10), "")[[1]])))
J <- ncol(y)
negll <- function(par) {
  b <- par[2 * (1:J) - 1]
  a <- par[2 * (1:J)]
  like <- matrix(1, nrow(y), length(nodes))
  for (j in 1:J) {
    p <- 1 / (1 + exp(-a[j] * (nodes - b[j])))
    like <- like * (outer(y[, j] == 1, p, function(u, pp) ifelse(u, pp, 1 - pp)))
  }
  -sum(log(like %*% w))
}
start <- rep(c(0, 1), J)
fit <- optim(start, negll, method = "BFGS", control = list(maxit = 1000, reltol = 1e-14))
fit <- optim(fit$par, negll, method = "Nelder-Mead", control = list(maxit = 5000, reltol = 1e-14))
fit <- optim(fit$par, negll, method = "BFGS", control = list(maxit = 1000, reltol = 1e-15))
H <- hessian(negll, fit$par)
se <- sqrt(diag(solve(H)))
out <- sprintf("m2ll %.6f", 2 * fit$value)
for (j in 1:J)
  out <- c(out, sprintf("%d %.8f %.8f %.8f %.8f", j, fit$par[2 * j - 1], fit$par[2 * j],
                        se[2 * j - 1], se[2 * j]))
writeLines(c("# tests/gen/legacy_mmlr_ref.R: -2 log L; item b a se(b) se(a)", out),
           "tests/data/legacy/mmlr_ref.txt")
