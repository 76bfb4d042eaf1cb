# start_verdicts_probes_ref.R: the maxima that the end-to-end case
# start_verdicts judges its rows of steep 3PL items and of correlations
# near +-1 against, found by base R on the program's grid, independently of
# the program; and the data of the correlated rows.
#
# The grid Q=(R,Q): Q nodes from -R to R, the weights the normal density
# summing to 1 (two traits: the product grid, weighted by the bivariate
# normal density of correlation r, summing to 1). A dichotomous item:
#   P = c + (1 - c) plogis(a theta + B)
# (c 0 for the 2PL), every probability at least the smallest normal
# double. Each maximum is found by optim (L-BFGS-B on the analytic
# gradient, run twice; asymptotes within [0, 0.99], a correlation within
# +-0.999) from several starts, the lowest -2 log L kept:
#   abortion_R_Q  the 3PL of examples/abortion.dat on the grid Q=(R,Q):
#                 starts of every asymptote 0, 0.1 and 0.25, slopes 1 and 3
#                 (the maximum lies where one item is steep and every
#                 asymptote at 0, its bound);
#   corr_neg, corr_pos  the 2PL of tests/data/estimation/corr97_neg.dat and
#                 corr97_pos.dat (600 cases, items 1-5 on F1 and 6-10 on
#                 F2, the traits drawn with a correlation of -0.97 and
#                 +0.97 by a fixed seed; written here) with the traits'
#                 correlation free, on Q=(4,15): starts of r 0, +-0.5 and
#                 +-0.95.
# Run from the repository root: Rscript tests/gen/start_verdicts_probes_ref.R
# Writes tests/data/estimation/start_verdicts_probes_ref.txt and the two
# data sets.
tiny <- 2.2250738585072014e-308
grid <- function(R, Q) {
  z <- seq(-R, R, length.out = Q)
  w <- dnorm(z)
  list(z = z, w = w / sum(w))
}
read_set <- function(file) {
  x <- readLines(file)
  m <- do.call(rbind, lapply(strsplit(x, ""), as.integer))
  key <- apply(m, 1, paste, collapse = "")
  u <- !duplicated(key)
  list(Y = m[u, , drop = FALSE], n = as.vector(table(key)[key[u]]))
}
# -2 log L and its gradient over the grid points TH (one column per
# trait), weights W, of items with asymptotes cc, intercepts B and slopes A
# (an item by trait matrix).
m2ll <- function(d, TH, W, cc, B, A, grad = FALSE) {
  J <- length(B); N <- nrow(d$Y); G <- nrow(TH)
  Z <- TH %*% t(A)                       # G x J
  ll <- matrix(0, N, G)
  for (q in 1:G) {
    P <- pmax(cc + (1 - cc) * plogis(Z[q, ] + B), tiny); Q <- pmax(1 - P, tiny)
    ll[, q] <- d$Y %*% log(P) + (1 - d$Y) %*% log(Q) + log(W[q])
  }
  mx <- apply(ll, 1, max)
  lse <- mx + log(rowSums(exp(ll - mx)))
  f <- -2 * sum(d$n * lse)
  if (!grad) return(f)
  post <- exp(ll - lse) * d$n
  gc <- gB <- rep(0, J); gA <- A * 0
  for (q in 1:G) {
    sg <- plogis(Z[q, ] + B)
    P <- pmax(cc + (1 - cc) * sg, tiny); Q <- pmax(1 - P, tiny)
    e <- sweep(d$Y, 2, P, "/") - sweep(1 - d$Y, 2, Q, "/")
    pe <- colSums(e * post[, q])
    rz <- pe * (1 - cc) * sg * (1 - sg)
    gB <- gB + rz
    gA <- gA + outer(rz, TH[q, ])
    gc <- gc + pe * (1 - sg)
  }
  list(f = f, c = -2 * gc, B = -2 * gB, A = -2 * gA, post = post, ll = ll, lse = lse)
}
best <- function(f, g, starts, lower, upper) {
  out <- Inf
  for (st in starts) {
    r <- optim(st, f, g, method = "L-BFGS-B", lower = lower, upper = upper,
               control = list(maxit = 5000, factr = 10))
    r <- optim(r$par, f, g, method = "L-BFGS-B", lower = lower, upper = upper,
               control = list(maxit = 5000, factr = 10))
    out <- min(out, r$value)
  }
  out
}
lines <- character()

ab <- read_set("examples/abortion.dat")
J <- 4
B0 <- qlogis(colSums(ab$Y * ab$n) / sum(ab$n))
for (RQ in list(c(3, 6), c(3, 9), c(3, 12), c(4, 6), c(4, 8), c(4, 9), c(4, 12))) {
  g <- grid(RQ[1], RQ[2]); TH <- matrix(g$z)
  f <- function(p) m2ll(ab, TH, g$w, p[1:J], p[J + 1:J], matrix(p[2 * J + 1:J]))
  gr <- function(p) {
    r <- m2ll(ab, TH, g$w, p[1:J], p[J + 1:J], matrix(p[2 * J + 1:J]), grad = TRUE)
    c(r$c, r$B, r$A)
  }
  starts <- list()
  for (c0 in c(0, 0.1, 0.25)) for (a0 in c(1, 3)) starts[[length(starts) + 1]] <- c(rep(c0, J), a0 * B0, rep(a0, J))
  v <- best(f, gr, starts, c(rep(0, J), rep(-Inf, 2 * J)), c(rep(0.99, J), rep(Inf, 2 * J)))
  lines <- c(lines, sprintf("abortion_%g_%d %.3f", RQ[1], RQ[2], v)); message(tail(lines, 1))
}

# Two traits at a correlation of -0.97 (and, the second trait's items
# reversed, +0.97).
set.seed(1721)
n <- 600
z1 <- rnorm(n); z2 <- -0.97 * z1 + sqrt(1 - 0.97^2) * rnorm(n)
a <- c(1.6, 1.2, 1.4, 1.0, 1.8, 1.5, 1.1, 1.7, 1.3, 0.9)
b <- c(-0.8, -0.3, 0.2, 0.6, 1.0, -1.0, -0.4, 0.1, 0.5, 0.9)
th <- cbind(z1, z1, z1, z1, z1, z2, z2, z2, z2, z2)
y <- matrix(as.integer(runif(n * 10) < plogis(sweep(sweep(th, 2, a, "*"), 2, b, "+"))), n)
sets <- list(corr_neg = y, corr_pos = cbind(y[, 1:5], 1L - y[, 6:10]))
g <- grid(4, 15)
Zg <- as.matrix(expand.grid(g$z, g$z))
for (name in names(sets)) {
  file <- sprintf("tests/data/estimation/corr97_%s.dat", sub("corr_", "", name))
  writeLines(apply(sets[[name]], 1, paste, collapse = ""), file)
  d <- read_set(file)
  W <- function(r) {
    w <- exp(-(Zg[, 1]^2 - 2 * r * Zg[, 1] * Zg[, 2] + Zg[, 2]^2) / (2 * (1 - r^2)))
    w / sum(w)
  }
  A <- function(p) cbind(c(p[11:15], rep(0, 5)), c(rep(0, 5), p[16:20]))
  f <- function(p) m2ll(d, Zg, W(p[21]), rep(0, 10), p[1:10], A(p))
  gr <- function(p) {
    r <- m2ll(d, Zg, W(p[21]), rep(0, 10), p[1:10], A(p), grad = TRUE)
    h <- 1e-6   # the correlation by a central difference
    c(r$B, r$A[1:5, 1], r$A[6:10, 2], (f(replace(p, 21, p[21] + h)) - f(replace(p, 21, p[21] - h))) / (2 * h))
  }
  B1 <- qlogis(colMeans(sets[[name]]))
  starts <- lapply(c(0, 0.5, -0.5, 0.95, -0.95), function(r0) c(B1, rep(1, 10), r0))
  v <- best(f, gr, starts, c(rep(-Inf, 10), rep(0, 10), -0.999), c(rep(Inf, 20), 0.999))
  lines <- c(lines, sprintf("%s %.3f", name, v)); message(tail(lines, 1))
}
# Two traits drawn at -0.97 from 400 cases of 4 items each (slopes and
# intercepts drawn too), whose likelihood is all but flat in r beyond
# -0.99: corr_bound (seed 21), where -2 log L falls all the way to the
# bound -0.999 (by 3E-5 from r -0.994), so that the maximum is the
# bounded one, and corr_inside (seed 9), whose maximum lies inside at r
# -0.9945, 1E-5 below the bound's. Q=(4,15), starts of r 0, +-0.5, +-0.95
# and -0.999; the figure is the maximum and r there.
for (set in list(c(name = "corr_bound", seed = 21), c(name = "corr_inside", seed = 9))) {
  set.seed(as.integer(set[["seed"]]))
  n <- 400; k <- 4; J <- 2 * k
  z1 <- rnorm(n); z2 <- -0.97 * z1 + sqrt(1 - 0.97^2) * rnorm(n)
  a <- runif(J, 0.8, 2); b <- runif(J, -1, 1)
  th <- cbind(matrix(z1, n, k), matrix(z2, n, k))
  y <- matrix(as.integer(runif(n * J) < plogis(sweep(sweep(th, 2, a, "*"), 2, b, "+"))), n)
  file <- sprintf("tests/data/estimation/%s.dat", set[["name"]])
  writeLines(apply(y, 1, paste, collapse = ""), file)
  d <- read_set(file)
  W <- function(r) {
    w <- exp(-(Zg[, 1]^2 - 2 * r * Zg[, 1] * Zg[, 2] + Zg[, 2]^2) / (2 * (1 - r^2)))
    w / sum(w)
  }
  A <- function(p) cbind(c(p[J + 1:k], rep(0, k)), c(rep(0, k), p[J + k + 1:k]))
  f <- function(p) m2ll(d, Zg, W(p[2 * J + 1]), rep(0, J), p[1:J], A(p))
  gr <- function(p) {
    r <- m2ll(d, Zg, W(p[2 * J + 1]), rep(0, J), p[1:J], A(p), grad = TRUE)
    h <- 1e-7
    c(r$B, r$A[1:k, 1], r$A[k + 1:k, 2],
      (f(replace(p, 2 * J + 1, p[2 * J + 1] + h)) - f(replace(p, 2 * J + 1, p[2 * J + 1] - h))) / (2 * h))
  }
  B1 <- qlogis(colMeans(y))
  lo <- c(rep(-Inf, J), rep(0, J), -0.999); hi <- c(rep(Inf, 2 * J), 0.999)
  v <- Inf; at <- NA
  for (r0 in c(0, 0.5, -0.5, 0.95, -0.95, -0.999)) {
    r <- optim(c(B1, rep(1, J), r0), f, gr, method = "L-BFGS-B", lower = lo, upper = hi,
               control = list(maxit = 5000, factr = 10))
    r <- optim(r$par, f, gr, method = "L-BFGS-B", lower = lo, upper = hi,
               control = list(maxit = 5000, factr = 10))
    if (r$value < v) { v <- r$value; at <- r$par[2 * J + 1] }
  }
  lines <- c(lines, sprintf("%s %.3f %.4f", set[["name"]], v, at)); message(tail(lines, 1))
}
# guttman_steps: tests/data/estimation/guttman_steps.dat (300 cases of 10
# items simulated with items 3 and 7 of slope 12) as two-category nominal
# items, the 2PL item: the slopes of items 3 and 7 run off, and the
# supremum is approached with them held at 200 (starts of slopes 1 and 5).
gt <- read_set("tests/data/estimation/guttman_steps.dat")
g <- grid(4, 15); TH <- matrix(g$z)
J <- 10
Bg <- qlogis(colSums(gt$Y * gt$n) / sum(gt$n))
f <- function(p) m2ll(gt, TH, g$w, rep(0, J), p[1:J], matrix(p[J + 1:J]))
gr <- function(p) {
  r <- m2ll(gt, TH, g$w, rep(0, J), p[1:J], matrix(p[J + 1:J]), grad = TRUE)
  c(r$B, r$A)
}
v <- best(f, gr, list(c(Bg, rep(1, J)), c(5 * Bg, rep(5, J))), rep(-Inf, 2 * J), c(rep(Inf, J), rep(200, J)))
lines <- c(lines, sprintf("guttman_steps %.3f", v)); message(tail(lines, 1))
# science40: tests/data/estimation/science40.dat (the first 40 cases of
# mirt's Science data, 4 items of 4 categories) as nominal items,
#   P_k = exp(s_k theta + b_k) / sum_m exp(s_m theta + b_m), s_0 = b_0 = 0
# (the lowest category the base): the category slopes of items 1 and 3 run
# off; the supremum approached with every category slope within +-400
# (starts of every slope k/2 and 2k, intercepts 0; numerical gradient).
sc <- read_set("tests/data/estimation/science40.dat")
sc$Y <- sc$Y - min(sc$Y)
g <- grid(4, 15)
f <- function(p) {
  P <- matrix(p, 4, 6, byrow = TRUE)   # item: b_1..b_3, s_1..s_3
  ll <- matrix(log(g$w), nrow(sc$Y), 15, byrow = TRUE)
  for (j in 1:4) for (q in 1:15) {
    eta <- c(0, P[j, 1:3] + P[j, 4:6] * g$z[q])
    lp <- eta - max(eta) - log(sum(exp(eta - max(eta))))
    ll[, q] <- ll[, q] + pmax(lp[sc$Y[, j] + 1], log(tiny))
  }
  mx <- apply(ll, 1, max)
  -2 * sum(sc$n * (mx + log(rowSums(exp(ll - mx)))))
}
v <- Inf
for (m in c(0.5, 2)) {
  st <- rep(c(0, 0, 0, m * (1:3)), 4)
  for (k in 1:4) {
    r <- optim(st, f, method = "L-BFGS-B", lower = rep(c(rep(-Inf, 3), rep(-400, 3)), 4),
               upper = rep(c(rep(Inf, 3), rep(400, 3)), 4), control = list(maxit = 5000, factr = 10))
    st <- r$par
    v <- min(v, r$value)
  }
}
lines <- c(lines, sprintf("science40 %.3f", v)); message(tail(lines, 1))
writeLines(lines, "tests/data/estimation/start_verdicts_probes_ref.txt")
