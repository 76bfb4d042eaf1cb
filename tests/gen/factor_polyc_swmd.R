# factor_polyc_swmd.R: the joint maximum likelihood polychoric correlation of
# every pair of mokken's SWMD items (651 cases, five categories), each fitted
# to its own two-way table after 0.5 has been added to every empty cell, as
# the program does: both items' thresholds and the correlation by BFGS, then
# Nelder-Mead, then BFGS again, on cell probabilities from mvtnorm's exact
# bivariate normal (Miwa). Prints one C++ row per pair (items i > j, the
# 25 counts by columns of item j, the correlation) for
# src/factor/polyc_test.cpp.
#
# Run from the repository root: Rscript tests/gen/factor_polyc_swmd.R

suppressMessages({ library(mokken); library(mvtnorm) })
data(SWMD)
d <- as.matrix(SWMD[, 2:8])
pb <- function(x, y, r) {
  if (x == -Inf || y == -Inf) return(0)
  if (x == Inf) return(pnorm(y))
  if (y == Inf) return(pnorm(x))
  pmvnorm(upper = c(x, y), corr = matrix(c(1, r, r, 1), 2), algorithm = Miwa(steps = 512))[1]
}
nll <- function(p, tab) {
  a <- c(-Inf, p[1:4], Inf); b <- c(-Inf, p[5:8], Inf); r <- p[9]
  if (any(diff(a) <= 0) || any(diff(b) <= 0) || abs(r) >= 1) return(1e10)
  C <- outer(1:6, 1:6, Vectorize(function(i, j) pb(a[i], b[j], r)))
  P <- C[-1, -1] - C[-1, -6] - C[-6, -1] + C[-6, -6]
  -sum(tab * log(pmax(P, 1e-300))) / sum(tab)
}
for (i in 2:7) for (j in 1:(i - 1)) {
  tab <- unclass(table(factor(d[, i], levels = 1:5), factor(d[, j], levels = 1:5))) * 1.0
  counts <- as.vector(tab)
  tab[tab == 0] <- 0.5
  st <- c(qnorm(cumsum(rowSums(tab)) / sum(tab))[1:4], qnorm(cumsum(colSums(tab)) / sum(tab))[1:4],
          cor(d[, i], d[, j]))
  o <- optim(st, nll, tab = tab, method = "BFGS", control = list(reltol = 1e-14, maxit = 500))
  o <- optim(o$par, nll, tab = tab, method = "Nelder-Mead", control = list(reltol = 1e-15, maxit = 5000))
  o <- optim(o$par, nll, tab = tab, method = "BFGS", control = list(reltol = 1e-15, maxit = 500))
  cat(sprintf("{%d, %d, {%s}, %.6f},\n", i, j, paste(counts, collapse = ", "), o$par[9]))
}
