# mcem_verdict_maximum.R: the logistic maximum of the graded data of
# tests/e2e/mcem_verdict_maximum, by mirt on the program's own grid, and the
# normal-ogive maximum on the same grid with its -2 log L as the listing
# computes it (the logistic model at 1.7 times the normal-ogive estimates).
#
# From the repository root:
#   Rscript tests/gen/mcem_verdict_maximum.R
# The data: the first 800 cases of examples/graded.dat, items 1 to 6, item
# 6's category 4 merged into 3 except in the first case (as the case makes
# them). Model: P(X >= k) = F(a theta + B_k), theta on 15 equally spaced
# nodes on -4 .. 4 with normal weights summing to 1; F the logistic
# function (mirt's "graded" with customTheta) or the normal ogive (optim,
# BFGS, from mirt's logistic estimates over 1.7).
suppressMessages(library(mirt))
raw <- readLines("examples/graded.dat")[1:800]
y <- do.call(rbind, lapply(strsplit(substr(raw, 1, 6), ""), as.integer)) - 1
y[y[, 6] == 3, 6] <- 2
y[1, 6] <- 3
stopifnot(sum(y[, 6] == 3) == 1)
colnames(y) <- paste0("ITEM", 1:6)
nodes <- seq(-4, 4, length.out = 15)
w <- dnorm(nodes) / sum(dnorm(nodes))
m2ll <- function(par, link) {
  logL <- matrix(0, nrow(y), length(nodes))
  for (j in 1:6) {
    a <- par[j]; B <- par[6 + (j - 1) * 3 + 1:3]
    s <- rbind(1, t(sapply(B, function(b) link(a * nodes + b))), 0)
    P <- s[-5, ] - s[-1, ]
    logL <- logL + log(P[y[, j] + 1, , drop = FALSE])
  }
  m <- apply(logL, 1, max)
  -2 * sum(m + log(exp(logL - m) %*% w))
}
fit <- mirt(as.data.frame(y), 1, itemtype = "graded", verbose = FALSE,
            technical = list(customTheta = matrix(nodes), NCYCLES = 5000),
            customPriorFun = NULL, TOL = 1e-8)
cf <- coef(fit, simplify = TRUE)$items
par <- c(cf[, "a1"], as.vector(t(cf[, c("d1", "d2", "d3")])))
lo <- suppressWarnings(optim(par, m2ll, link = plogis, method = "BFGS", control = list(reltol = 1e-14, maxit = 5000)))
no <- suppressWarnings(optim(par / 1.7, m2ll, link = pnorm, method = "BFGS", control = list(reltol = 1e-14, maxit = 5000)))
cat(sprintf("mirt -2 log L %.4f (this script at mirt's estimates %.4f, polished %.4f)\n",
            -2 * extract.mirt(fit, "logLik"), m2ll(par, plogis), lo$value))
cat(sprintf("normal-ogive maximum -2 log L %.4f; logistic at 1.7 times it %.4f\n",
            no$value, m2ll(1.7 * no$par, plogis)))
