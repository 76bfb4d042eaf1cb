# Deviance summary of a small hand-built 1PNO/2PNO chain: N 5 cases, one
# factor, J 3 items, T 6 iterations, burn-in 2. theta(i, t) = sin(i + 0.5 t),
# a(j, t) = 1 + 0.1 j + 0.05 t, b(j, t) = 0.3 j - 0.2 t, except iteration 4,
# where every slope is 50 (responses predicted with certainty: 0 log 0, left
# out); responses y(i, j) = (i + j) %% 2; means theta 0.1 i, a 1, b 0.2 j.
#   Rscript tests/gen/mcmc_bayedev.R tests/data/mcmc/bayedev.txt
out <- commandArgs(TRUE)[1]
N <- 5; J <- 3; T <- 6; B <- 2
y <- outer(1:N, 1:J, function(i, j) (i + j) %% 2)
ll <- function(th, a, b) {
  s <- 0
  for (j in 1:J) for (i in 1:N) {
    p <- pnorm(th[i] * a[j] - b[j])
    s <- s + y[i, j] * log(p) + (1 - y[i, j]) * log(1 - p)
  }
  s
}
l <- sapply((B + 1):T, function(t) {
  a <- if (t == 4) rep(50, J) else 1 + 0.1 * (1:J) + 0.05 * t
  ll(sin(1:N + 0.5 * t), a, 0.3 * (1:J) - 0.2 * t)
})
Dbar <- -2 * mean(l[!is.nan(l)])
Dhat <- -2 * ll(0.1 * (1:N), rep(1, J), 0.2 * (1:J))
writeLines(sprintf("%.17g", c(Dbar, Dhat, Dbar - Dhat, 2 * Dbar - Dhat, sum(is.nan(l)))), out)
