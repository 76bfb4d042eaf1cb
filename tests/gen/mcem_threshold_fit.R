# Reference thresholds for threshold_fit (src/MCEM/dsmcem.h): the thresholds
# T that maximise sum over draws d and categories c of W[c, d] log P(c | MU[d])
# with P(c | mu) = pnorm((T[c+1] - mu) / SD) - pnorm((T[c] - mu) / SD), found
# by optim (BFGS on the first threshold and the logs of the gaps, so that the
# order holds) from several starts, the best polished with finer difference
# steps. Prints the C++ table of the test.
# Run: Rscript tests/gen/mcem_threshold_fit.R
fit <- function(mu, W, SD) {
  K <- nrow(W)
  unpack <- function(p) cumsum(c(p[1], exp(p[-1])))[seq_len(K - 1)]
  f <- function(p) {
    t <- c(-Inf, unpack(p), Inf)
    P <- sapply(seq_along(mu), function(d) diff(pnorm((t - mu[d]) / SD)))
    -sum(W * log(P))
  }
  best <- NULL
  for (s in c(-1, 0, 1)) {
    p0 <- c(s, rep(log(0.5), K - 2))
    o <- optim(p0, f, method = "BFGS", control = list(reltol = 1e-15, maxit = 1000))
    if (is.null(best) || o$value < best$value) best <- o
  }
  # polished from the best start with finer difference steps
  for (r in 1:3)
    best <- optim(best$par, f, method = "BFGS",
                  control = list(reltol = 1e-16, maxit = 1000, ndeps = rep(1e-6, K - 1)))
  unpack(best$par)
}
cases <- list(
  list(K = 2, SD = 1, mu = c(-1.2, -0.4, 0.1, 0.7, 1.5),
       W = rbind(c(3.0, 2.5, 1.0, 0.6, 0.1), c(0.2, 0.9, 1.4, 2.2, 3.1))),
  list(K = 3, SD = 1.3, mu = c(-2.0, -0.8, -0.1, 0.4, 1.1, 2.3, 0.0),
       W = rbind(c(2.0, 1.5, 0.8, 0.5, 0.2, 0.0, 0.6),
                 c(0.3, 0.9, 1.1, 0.7, 0.6, 0.2, 0.0),
                 c(0.0, 0.1, 0.5, 0.9, 1.7, 2.6, 0.4))),
  list(K = 4, SD = 1, mu = c(3.1, 2.4, 2.9, 3.6),  # far tails of the lowest categories
       W = rbind(c(0.05, 0.2, 0.0, 0.0), c(0.1, 0.3, 0.1, 0.0),
                 c(0.5, 0.6, 0.4, 0.2), c(2.0, 1.0, 1.9, 3.0))))
for (cs in cases) {
  t <- fit(cs$mu, cs$W, cs$SD)
  cat(sprintf("    {%d, %s, {%s}, {%s}, {%s}},\n", cs$K, format(cs$SD, nsmall = 1),
              paste(format(cs$mu, nsmall = 1), collapse = ", "),
              paste(format(as.vector(t(cs$W)), nsmall = 1), collapse = ", "),
              paste(sprintf("%.10f", t), collapse = ", ")))
}
