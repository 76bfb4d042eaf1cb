# Reference of e2e.mml_2d_subject_covariate: the maximum of the program's
# likelihood of a 2PL on two traits (ITEM1-ITEM10 on F1, ITEM11-ITEM20 on
# F2, uncorrelated) with a subject covariate w whose effect gamma joins the
# slope each item has (that of its own trait; the other is fixed at 0): the
# logit of item j is
#   c_j + (a_j + gamma w) theta_d(j)
# on the program's grid (15 equally spaced nodes on -4 .. 4 per dimension,
# the standard normal density normalised on them, the product grid).
# Maximised by R's BFGS with the analytic gradient from three starts (the
# slopes of F2 positive and negative, the model not being symmetric in their
# sign, and all slopes 0.5): each ends at a local maximum of its own.
# Prints -2 log L of each end point and the largest gradient entry.
#   Rscript tests/gen/mml_2d_subject_covariate_ref.R tests/e2e/mml_2d_subject_covariate/files/items.dat
args <- commandArgs(trailingOnly = TRUE)
lines <- readLines(args[1])
m <- t(sapply(lines, function(s) as.integer(strsplit(s, "")[[1]])))
y <- m[, 1:20]
w <- m[, 21]
nodes <- seq(-4, 4, length.out = 15)
q <- dnorm(nodes) / sum(dnorm(nodes))
t1 <- rep(nodes, times = 15)
t2 <- rep(nodes, each = 15)
W <- rep(q, times = 15) * rep(q, each = 15)
dim_of <- rep(1:2, each = 10)
theta <- cbind(t1, t2)
# Parameters: c (20), a (20), gamma.
nll <- function(p, grad = FALSE) {
  cc <- p[1:20]; a <- p[21:40]; g <- p[41]
  N <- nrow(y); G <- length(W)
  # log P of each case at each node
  lp <- matrix(0, N, G)
  for (j in 1:20) {
    z <- outer(rep(1, N), cc[j] + a[j] * theta[, dim_of[j]]) + outer(g * w, theta[, dim_of[j]])
    lp <- lp + y[, j] * plogis(z, log.p = TRUE) + (1 - y[, j]) * plogis(-z, log.p = TRUE)
  }
  top <- apply(lp, 1, max)
  L <- exp(lp - top) %*% W
  f <- -sum(log(L) + top)
  if (!grad) return(f)
  post <- exp(lp - top) * outer(rep(1, N), W)
  post <- post / as.vector(L)
  gr <- numeric(41)
  for (j in 1:20) {
    z <- outer(rep(1, N), cc[j] + a[j] * theta[, dim_of[j]]) + outer(g * w, theta[, dim_of[j]])
    r <- (y[, j] - plogis(z)) * post
    gr[j] <- -sum(r)
    gr[20 + j] <- -sum(r %*% theta[, dim_of[j]])
    gr[41] <- gr[41] - sum(w * (r %*% theta[, dim_of[j]]))
  }
  gr
}
starts <- list(positive = c(1, 1), negative = c(1, -1), half = c(0.5, 0.5))
for (n in names(starts)) {
  s <- starts[[n]]
  p0 <- c(rep(0, 20), rep(s[1], 10), rep(s[2], 10), 0)
  o <- optim(p0, nll, function(p) nll(p, TRUE), method = "BFGS",
             control = list(maxit = 5000, reltol = 1e-14))
  cat(sprintf("start %s: -2logL %.3f gamma %.4f max|gradient| %.2e\n", n, 2 * o$value,
              o$par[41], max(abs(nll(o$par, TRUE)))))
}
