# Reference figures for the polyserial correlation of the classical item
# analysis (src/analyses/cia_test.cpp): the maximum-likelihood correlation
# of each item with its takers' total score, standardised by its mean and
# its maximum-likelihood SD (divisor n), the thresholds starting at the
# normal quantiles of the cumulative category proportions. Base R only. Run
# from the repository root:
#   Rscript tests/gen/analyses_polyserial_ref.R
# It reads tests/data/analyses/graded.dat and binary.dat and writes
# tests/data/analyses/polyserial_ref.txt, lines "set item figure value":
#   ml     the correlation with the thresholds held (optimize over rho)
#   joint  the same likelihood maximised over rho and the thresholds together,
#          the figure listed (optim)
#   full   the whole bivariate likelihood, the total's normal density times
#          the item's probit given it, maximised over the total's mean and
#          SD as well (optim): the maximum-likelihood correlation itself
out <- "tests/data/analyses"
graded <- as.matrix(read.table(file.path(out, "graded.dat")))
bin <- as.matrix(read.table(file.path(out, "binary.dat")))
binary <- bin[rep(seq_len(nrow(bin)), bin[, 6]), 1:5]

lines <- character()
fig <- function(set, item, name, v) {
  lines <<- c(lines, sprintf("%s %d %s %.17g", set, item, name, v))
}
loglik <- function(rho, tau, z, y) {
  t <- c(-Inf, tau, Inf)
  s <- sqrt(1 - rho^2)
  sum(log(pnorm((t[y + 1] - rho * z) / s) - pnorm((t[y] - rho * z) / s)))
}
analyse <- function(set, X, ncat) {
  valid <- sapply(seq_along(ncat), function(j) {
    x <- X[, j]
    if (ncat[j] == 2) x %in% 0:1 else x >= 1 & x <= ncat[j]
  })
  total <- rowSums(ifelse(valid, X, 0))
  for (j in seq_along(ncat)) {
    k <- ncat[j]
    x <- X[valid[, j], j]
    y <- if (k == 2) x + 1 else x  # category 1..k
    tx <- total[valid[, j]]
    z <- (tx - mean(tx)) / sqrt(mean((tx - mean(tx))^2))
    tau <- qnorm(cumsum(tabulate(y, k)) / length(y))[-k]
    ml <- optimize(loglik, c(-0.999999, 0.999999), tau = tau, z = z, y = y,
                   maximum = TRUE, tol = 1e-12)$maximum
    fig(set, j, "ml", ml)
    start <- c(atanh(ml), tau[1], log(diff(tau)))
    f <- function(p) {
      -loglik(tanh(p[1]), cumsum(c(p[2], exp(p[-(1:2)]))), z, y)
    }
    joint <- optim(start, f, method = "BFGS", control = list(reltol = 1e-14, maxit = 1000))
    fig(set, j, "joint", tanh(joint$par[1]))
    whole <- function(p) {
      zz <- (tx - p[1]) / exp(p[2])
      -sum(dnorm(tx, p[1], exp(p[2]), log = TRUE)) -
        loglik(tanh(p[3]), cumsum(c(p[4], exp(p[-(1:4)]))), zz, y)
    }
    full <- optim(c(mean(tx), log(sd(tx)), joint$par), whole, method = "BFGS",
                  control = list(reltol = 1e-15, maxit = 5000))
    fig(set, j, "full", tanh(full$par[3]))
  }
}
analyse("graded", graded, c(3, 4, 3, 4))
analyse("binary", binary, rep(2, 5))
writeLines(lines, file.path(out, "polyserial_ref.txt"))
