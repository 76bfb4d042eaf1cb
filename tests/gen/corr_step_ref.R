# corr_step_ref.R: the maximum that the end-to-end case start_verdicts
# judges its corr_step rows against, found by base R on the program's
# grid, independently of the program.
#
# 15 2PL items on two traits (items 1-7 on the first, 8-15 on the second),
# P = plogis(a theta_d + B), every probability within the smallest normal
# double of 0 and 1; the grid is the product of two default grids of 15
# nodes on -4 .. 4, each point weighted by exp(-x' R^-1 x / 2) for the
# traits' correlation r, the weights summing to 1. BFGS (numerical
# gradient, run twice) from the items' proportions with slopes 1 and r
# 0.5, slopes 1 and r -0.9, slopes 1.5 and r 0; r = 0.999 tanh(z).
# The maximum, 2863.477 (r -0.673, item 14's slope 7.22), is reached from
# the last two; the program from the start F1,F2=-0.9*; by L-BFGS-B and
# SQP ended with item 14 a step (slope 42) at 2863.539.
# Run from the repository root: Rscript tests/gen/corr_step_ref.R
x <- readLines("tests/data/estimation/corr_step.dat")
Y <- do.call(rbind, lapply(strsplit(x, ""), as.integer))
key <- apply(Y, 1, paste, collapse = "")
tab <- table(key)
P <- do.call(rbind, lapply(strsplit(names(tab), ""), as.integer))
f <- as.numeric(tab)
J <- 15
dim <- c(rep(1, 7), rep(2, 8))
nodes <- seq(-4, 4, length.out = 15)
G <- as.matrix(expand.grid(t1 = nodes, t2 = nodes))
tiny <- 2.2250738585072014e-308
m2ll <- function(p) {
  B <- p[1:J]
  a <- p[J + 1:J]
  r <- 0.999 * tanh(p[2 * J + 1])
  Ri <- solve(matrix(c(1, r, r, 1), 2))
  w <- exp(-0.5 * rowSums((G %*% Ri) * G))
  w <- w / sum(w)
  ll <- matrix(0, nrow(P), nrow(G))
  for (j in 1:J) {
    pr <- pmax(pmin(plogis(a[j] * G[, dim[j]] + B[j]), 1 - tiny), tiny)
    ll <- ll + outer(P[, j], log(pr)) + outer(1 - P[, j], log(1 - pr))
  }
  -2 * sum(f * log(pmax(exp(ll) %*% w, tiny)))
}
B0 <- qlogis(colMeans(Y)) * 1.7
starts <- list(c(B0, rep(1, J), atanh(0.5 / 0.999)), c(B0, rep(1, J), atanh(-0.9 / 0.999)),
               c(B0, rep(1.5, J), 0))
best <- Inf
for (s in starts) {
  o <- optim(s, m2ll, method = "BFGS", control = list(maxit = 2000, reltol = 1e-14))
  o <- optim(o$par, m2ll, method = "BFGS", control = list(maxit = 2000, reltol = 1e-14))
  cat(sprintf("from r %.2f: -2 log L %.4f, r %.3f, slope 14 %.2f\n", 0.999 * tanh(s[2 * J + 1]),
              o$value, 0.999 * tanh(o$par[2 * J + 1]), o$par[J + 14]))
  best <- min(best, o$value)
}
cat(sprintf("corr_step %.3f\n", best))
