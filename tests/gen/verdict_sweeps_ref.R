# verdict_sweeps_ref.R: the maxima that the end-to-end case start_verdicts
# judges its sweep rows against, found by base R on the program's grid,
# independently of the program, from several starts within the documented
# ranges (asymptotes in [0, 0.99], a correlation in +-0.999), the lowest
# -2 log L kept (optim's L-BFGS-B on the analytic gradient, run twice).
#
# The grid Q=(R,Q): Q nodes from -R to R, the weights the normal density
# summing to 1 (two traits: the product grid, weighted by the bivariate
# normal density of correlation r, summing to 1). A dichotomous item:
#   P = c + (1 - c) plogis(a theta + B)
# a graded item of categories 0..K-1: P(y >= k) = plogis(a theta + B_k),
# B_1 > B_2 > ... (docs/outputs.md). Rows:
#   steep3pl_6_61 the 3PL of steep_3pl.dat (1000 cases of 10 items, items
#                 1-3 steep) on Q=(6,61): starts of every asymptote 0.05
#                 and 0.2, slopes 1 and 3;
#   steep_a3_100  the same on Q=(4,15) with item 3's slope fixed at 100:
#                 starts with item 3's location on each node and at the
#                 middle of each interval between nodes from -0.3 to 2.3
#                 (the others' asymptotes 0.2, slopes 1.5): the
#                 likelihood has a maximum for about each interval, where
#                 a boundary meets a node, and is flat between nodes;
#   two_as_one    the 2PL of two_as_one.dat (4000 cases, items 1-8 on F1
#                 and 9-16 on F2, the traits one) with their correlation
#                 free on Q=(4,15): starts of r 0.5, 0.95 and 0.999; the
#                 figure is the maximum and r there (the bound 0.999);
#   science_1f    ltm's Science (science.dat, 392 cases of 7 graded items
#                 of four categories, two factors) on one trait, Q=(4,15):
#                 starts of slopes 0.5, 1 and 2, and slopes 1 with items 1,
#                 4 and 7 (the second factor's) at 3: the likelihood has
#                 two maxima, the trait taking one factor or the other.
# Run from the repository root: Rscript tests/gen/verdict_sweeps_ref.R
# Writes tests/data/estimation/verdict_sweeps_ref.txt.
# Probabilities are floored at 1E-150 (where one underflows so far, its
# gradient term would overflow; no maximum lies there).
tiny <- 1e-150
grid <- function(R, Q) {
  z <- seq(-R, R, length.out = Q)
  w <- dnorm(z)
  list(z = z, w = w / sum(w))
}
read_set <- function(file, spaced = FALSE) {
  x <- readLines(file)
  m <- if (spaced) do.call(rbind, lapply(strsplit(trimws(x), " +"), as.integer))
       else do.call(rbind, lapply(strsplit(x, ""), as.integer))
  key <- apply(m, 1, paste, collapse = "")
  u <- !duplicated(key)
  list(Y = m[u, , drop = FALSE], n = as.vector(table(key)[key[u]]))
}
# -2 log L of dichotomous items and its gradient over the grid points TH
# (one column per trait), weights W, asymptotes cc, intercepts B, slopes A
# (an item by trait matrix).
m2ll <- function(d, TH, W, cc, B, A, grad = FALSE) {
  J <- length(B); N <- nrow(d$Y); G <- nrow(TH)
  Z <- TH %*% t(A)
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
  list(f = f, c = -2 * gc, B = -2 * gB, A = -2 * gA)
}
fit <- function(f, g, st, lower, upper) {
  r <- optim(st, f, g, method = "L-BFGS-B", lower = lower, upper = upper,
             control = list(maxit = 5000, factr = 10))
  optim(r$par, f, g, method = "L-BFGS-B", lower = lower, upper = upper,
        control = list(maxit = 5000, factr = 10))
}
lines <- character()

# The steep 3PL on the fine grid.
st <- read_set("tests/data/estimation/steep_3pl.dat", spaced = TRUE)
J <- 10
B0 <- qlogis(colSums(st$Y * st$n) / sum(st$n))
for (RQ in list(c(6, 61))) {
  g <- grid(RQ[1], RQ[2]); TH <- matrix(g$z)
  f <- function(p) m2ll(st, TH, g$w, p[1:J], p[J + 1:J], matrix(p[2 * J + 1:J]))
  gr <- function(p) {
    r <- m2ll(st, TH, g$w, p[1:J], p[J + 1:J], matrix(p[2 * J + 1:J]), grad = TRUE)
    c(r$c, r$B, r$A)
  }
  v <- Inf
  for (c0 in c(0.05, 0.2)) for (a0 in c(1, 3)) {
    r <- fit(f, gr, c(rep(c0, J), a0 * B0, rep(a0, J)), c(rep(0, J), rep(-200, 2 * J)),
             c(rep(0.99, J), rep(200, 2 * J)))
    v <- min(v, r$value)
  }
  lines <- c(lines, sprintf("steep3pl_%g_%d %.3f", RQ[1], RQ[2], v)); message(tail(lines, 1))
}

# Item 3's slope fixed at 100: a start with its location in each interval.
g <- grid(4, 15); TH <- matrix(g$z)
free <- setdiff(1:(3 * J), 2 * J + 3)
full <- function(p) { q <- numeric(3 * J); q[free] <- p; q[2 * J + 3] <- 100; q }
f <- function(p) { q <- full(p); m2ll(st, TH, g$w, q[1:J], q[J + 1:J], matrix(q[2 * J + 1:J])) }
gr <- function(p) {
  q <- full(p)
  r <- m2ll(st, TH, g$w, q[1:J], q[J + 1:J], matrix(q[2 * J + 1:J]), grad = TRUE)
  c(r$c, r$B, r$A)[free]
}
v <- Inf
h <- diff(g$z)[1]
nodes <- seq(-4, 4, by = h)
for (loc in c(nodes, nodes[-15] + h / 2)) {
  if (loc < -0.3 || loc > 2.3) next
  s <- c(rep(0.2, J), 1.5 * B0, rep(1.5, J)); s[J + 3] <- -100 * loc
  r <- fit(f, gr, s[free], c(rep(0, J), rep(-1e4, 2 * J))[free], c(rep(0.99, J), rep(1e4, 2 * J))[free])
  v <- min(v, r$value)
}
lines <- c(lines, sprintf("steep_a3_100 %.3f", v)); message(tail(lines, 1))

# Two traits that are one: the correlation held at its bound 0.999.
d <- read_set("tests/data/estimation/two_as_one.dat")
Zg <- as.matrix(expand.grid(g$z, g$z))
W <- function(r) {
  w <- exp(-(Zg[, 1]^2 - 2 * r * Zg[, 1] * Zg[, 2] + Zg[, 2]^2) / (2 * (1 - r^2)))
  w / sum(w)
}
J <- 16; k <- 8
A <- function(p) cbind(c(p[J + 1:k], rep(0, k)), c(rep(0, k), p[J + k + 1:k]))
f <- function(p) m2ll(d, Zg, W(p[2 * J + 1]), rep(0, J), p[1:J], A(p))
gr <- function(p) {
  r <- m2ll(d, Zg, W(p[2 * J + 1]), rep(0, J), p[1:J], A(p), grad = TRUE)
  h <- 1e-7
  up <- min(p[2 * J + 1] + h, 0.999); lo <- p[2 * J + 1] - h
  c(r$B, r$A[1:k, 1], r$A[k + 1:k, 2],
    (f(replace(p, 2 * J + 1, up)) - f(replace(p, 2 * J + 1, lo))) / (up - lo))
}
B1 <- qlogis(colSums(d$Y * d$n) / sum(d$n))
v <- Inf; at <- NA
for (r0 in c(0.5, 0.95, 0.999)) {
  r <- fit(f, gr, c(B1, rep(1, J), r0), c(rep(-Inf, J), rep(0, J), -0.999), c(rep(Inf, 2 * J), 0.999))
  if (r$value < v) { v <- r$value; at <- r$par[2 * J + 1] }
}
lines <- c(lines, sprintf("two_as_one %.3f %.4f", v, at)); message(tail(lines, 1))

# Science on one trait (graded items).
sc <- read_set("tests/data/estimation/science.dat")
sc$Y <- sc$Y - 1L
J <- 7; K <- 4
TH <- g$z
m2g <- function(p, grad = FALSE) {
  a <- p[1:J]; B <- matrix(p[J + 1:(J * (K - 1))], J)   # B[j, k]: P(y >= k)
  N <- nrow(sc$Y); G <- length(TH)
  ll <- matrix(0, N, G)
  for (q in 1:G) {
    Fk <- cbind(1, plogis(a * TH[q] + B), 0)               # J x (K+1): P(y >= k), k = 0..K
    P <- pmax(Fk[, 1:K] - Fk[, 2:(K + 1)], tiny)
    ll[, q] <- rowSums(sapply(1:J, function(j) log(P[j, sc$Y[, j] + 1]))) + log(g$w[q])
  }
  mx <- apply(ll, 1, max)
  lse <- mx + log(rowSums(exp(ll - mx)))
  f <- -2 * sum(sc$n * lse)
  if (!grad) return(f)
  post <- exp(ll - lse) * sc$n
  ga <- rep(0, J); gB <- matrix(0, J, K - 1)
  for (q in 1:G) {
    s <- plogis(a * TH[q] + B); ds <- s * (1 - s)
    Fk <- cbind(1, s, 0); dF <- cbind(0, ds, 0)
    P <- pmax(Fk[, 1:K] - Fk[, 2:(K + 1)], tiny)
    for (j in 1:J) {
      y <- sc$Y[, j] + 1
      w <- post[, q] / P[j, y]
      up <- dF[j, y]; dn <- dF[j, y + 1]                     # dP/dz of P(y >= y), P(y >= y+1)
      ga[j] <- ga[j] + sum(w * (up - dn)) * TH[q]
      for (kk in 1:(K - 1)) gB[j, kk] <- gB[j, kk] + sum(w * ((y == kk + 1) - (y == kk)) * ds[j, kk])
    }
  }
  -2 * c(ga, gB)
}
f <- function(p) m2g(p)
gr <- function(p) m2g(p, TRUE)
cum <- sapply(1:(K - 1), function(k) colSums((sc$Y >= k) * sc$n) / sum(sc$n))
v <- Inf
for (a0 in list(rep(0.5, J), rep(1, J), rep(2, J), c(3, 1, 1, 3, 1, 1, 3))) {
  r <- fit(f, gr, c(a0, qlogis(cum) * sqrt(1 + a0^2 / 3)), rep(-Inf, 4 * J), rep(Inf, 4 * J))
  v <- min(v, r$value)
}
lines <- c(lines, sprintf("science_1f %.3f", v)); message(tail(lines, 1))
writeLines(lines, "tests/data/estimation/verdict_sweeps_ref.txt")
