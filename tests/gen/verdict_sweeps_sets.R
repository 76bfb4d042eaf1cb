# verdict_sweeps_sets.R: the generated sets of the end-to-end case
# verdict_sweeps and the maxima it judges each verdict against, found by
# base R on the program's grid, independently of the program, from several
# starts inside the documented ranges (a correlation in +-0.999, asymptotes
# in [0, 0.99]), the lowest -2 log L kept (optim's L-BFGS-B, run twice).
#
# Correlated traits (2PL, the first half of the items on F1, the rest on
# F2, slopes U(0.8, 2), intercepts N(0, 0.8^2), the traits drawn at r;
# 4000 cases of 16 items, 1000 of 12 and 600 of 8):
# sweep_corr_<name>.dat, the likelihood of tests/gen/mml_corr_lib.R on the
# default 15 x 15 grid, starts of r 0.5, 0.95 and 0.999 of the sign of the
# set's r; each row gives the maximum and r there (the bound where the
# likelihood rises beyond 0.999).
#
# The steep 3PL (steep_3pl.dat, items 1-3 steep) on grids Q=(R,Q): the
# likelihood of tests/gen/verdict_sweeps_ref.R (m2ll, copied here),
# starts of every asymptote 0.05 and 0.2 and slopes 1 and 3, slopes within
# +-200: where a slope runs off, the figure is the supremum to 0.001.
#
# Fixed steep slopes (steep_3pl.dat on Q=(4,Q), item K's slope fixed at A):
# starts with item K's location on each node and at the middle of each
# interval between nodes from -1.5 to 2.3 (the others' asymptotes 0.2,
# slopes 1.5): the likelihood has a maximum for about each interval.
#
# Run from the repository root: Rscript tests/gen/verdict_sweeps_sets.R
# Writes the sets and tests/data/estimation/verdict_sweeps_sets_ref.txt, a
# line a set: its name and -2 log L at the maximum (a correlated set also r
# there, its cases and items). With an argument corr, steep or fixed it
# runs that part alone and writes its lines to standard error only.
out <- "tests/data/estimation"
lines <- character()
say <- function(s) { lines <<- c(lines, s); message(s) }
part <- commandArgs(TRUE)[1]
if (is.na(part)) part <- "all"

# Correlated traits: r, cases, items a trait and the seed of each set.
if (part %in% c("all", "corr")) {
source("tests/gen/mml_corr_lib.R")
lim <- atanh(0.999)
sets <- list(p93 = c(0.93, 4000, 8, 41), p997 = c(0.997, 4000, 8, 43),
             p1b = c(1, 4000, 8, 45), n95 = c(-0.95, 4000, 8, 46),
             n995 = c(-0.995, 4000, 8, 47), n1 = c(-1, 4000, 8, 48),
             s1 = c(1, 600, 4, 50), sn1 = c(-1, 600, 4, 52), sn1b = c(-1, 600, 4, 53),
             m995 = c(0.995, 1000, 6, 54))
for (name in names(sets)) {
  r <- sets[[name]][1]; n <- sets[[name]][2]; k <- sets[[name]][3]
  J <- 2 * k; dim_of <- rep(1:2, each = k)
  set.seed(sets[[name]][4])
  t1 <- rnorm(n); t2 <- r * t1 + sqrt(max(1 - r^2, 0)) * rnorm(n)
  a <- runif(J, 0.8, 2); B <- rnorm(J, 0, 0.8)
  th <- cbind(t1, t2)[, dim_of]
  y <- matrix(rbinom(n * J, 1, plogis(sweep(sweep(th, 2, a, "*"), 2, B, "+"))), n)
  file <- sprintf("%s/sweep_corr_%s.dat", out, name)
  writeLines(apply(y, 1, paste, collapse = ""), file)
  d <- distinct_patterns(y)
  fn <- function(p) m2ll(p, d$y, d$f)
  gr <- function(p) m2ll_grad(p, d$y, d$f)
  B0 <- qlogis(colMeans(y))
  best <- list(value = Inf)
  for (r0 in c(0.5, 0.95, 0.999)) {
    st <- c(rep(1, J), B0, sign(r) * atanh(r0))
    lo <- c(rep(-Inf, 2 * J), -lim); hi <- c(rep(Inf, 2 * J), lim)
    o <- optim(st, fn, gr, method = "L-BFGS-B", lower = lo, upper = hi,
               control = list(maxit = 5000, factr = 10))
    o <- optim(o$par, fn, gr, method = "L-BFGS-B", lower = lo, upper = hi,
               control = list(maxit = 5000, factr = 10))
    if (o$value < best$value) best <- o
  }
  say(sprintf("corr_%s %.3f %.4f %d %d", name, best$value, tanh(best$par[2 * J + 1]), n, J))
}
}

# The 3PL of steep_3pl.dat: -2 log L over the grid (z nodes, weights w),
# asymptotes cc, intercepts B, slopes A, and its gradient.
tiny <- 1e-150
grid <- function(R, Q) {
  z <- seq(-R, R, length.out = Q)
  w <- dnorm(z)
  list(z = z, w = w / sum(w))
}
st <- local({
  x <- readLines(sprintf("%s/steep_3pl.dat", out))
  m <- do.call(rbind, lapply(strsplit(trimws(x), " +"), as.integer))
  key <- apply(m, 1, paste, collapse = "")
  u <- !duplicated(key)
  list(Y = m[u, , drop = FALSE], n = as.vector(table(key)[key[u]]))
})
m3 <- function(z, w, cc, B, A, grad = FALSE) {
  J <- length(B); N <- nrow(st$Y); G <- length(z)
  ll <- matrix(0, N, G)
  for (q in 1:G) {
    P <- pmax(cc + (1 - cc) * plogis(A * z[q] + B), tiny); Q <- pmax(1 - P, tiny)
    ll[, q] <- st$Y %*% log(P) + (1 - st$Y) %*% log(Q) + log(w[q])
  }
  mx <- apply(ll, 1, max)
  lse <- mx + log(rowSums(exp(ll - mx)))
  f <- -2 * sum(st$n * lse)
  if (!grad) return(f)
  post <- exp(ll - lse) * st$n
  gc <- gB <- gA <- rep(0, J)
  for (q in 1:G) {
    sg <- plogis(A * z[q] + B)
    P <- pmax(cc + (1 - cc) * sg, tiny); Q <- pmax(1 - P, tiny)
    e <- sweep(st$Y, 2, P, "/") - sweep(1 - st$Y, 2, Q, "/")
    pe <- colSums(e * post[, q])
    rz <- pe * (1 - cc) * sg * (1 - sg)
    gB <- gB + rz; gA <- gA + rz * z[q]; gc <- gc + pe * (1 - sg)
  }
  -2 * c(gc, gB, gA)
}
fit <- function(f, g, s, lower, upper) {
  r <- optim(s, f, g, method = "L-BFGS-B", lower = lower, upper = upper,
             control = list(maxit = 5000, factr = 10))
  optim(r$par, f, g, method = "L-BFGS-B", lower = lower, upper = upper,
        control = list(maxit = 5000, factr = 10))
}
J <- 10
B0 <- qlogis(colSums(st$Y * st$n) / sum(st$n))

# The steep 3PL, every parameter free, on coarse and fine grids.
if (part %in% c("all", "steep")) {
  for (RQ in list(c(4, 15), c(4, 41), c(6, 31), c(6, 61))) {
    g <- grid(RQ[1], RQ[2])
    f <- function(p) m3(g$z, g$w, p[1:J], p[J + 1:J], p[2 * J + 1:J])
    gr <- function(p) m3(g$z, g$w, p[1:J], p[J + 1:J], p[2 * J + 1:J], TRUE)
    v <- Inf
    for (c0 in c(0.05, 0.2)) for (a0 in c(1, 3)) {
      r <- fit(f, gr, c(rep(c0, J), a0 * B0, rep(a0, J)), c(rep(0, J), rep(-200, 2 * J)),
               c(rep(0.99, J), rep(200, 2 * J)))
      v <- min(v, r$value)
    }
    say(sprintf("steep_%g_%d %.3f", RQ[1], RQ[2], v))
  }
}

# Item K's slope fixed at A on Q=(4,Q): a start with its location in each
# interval between nodes.
if (part %in% c("all", "fixed")) {
  for (KAQ in list(c(3, 50, 15), c(3, 100, 15), c(1, 100, 15), c(2, 100, 21), c(3, 100, 21))) {
    K <- KAQ[1]; A <- KAQ[2]
    g <- grid(4, KAQ[3])
    free <- setdiff(1:(3 * J), 2 * J + K)
    full <- function(p) { q <- numeric(3 * J); q[free] <- p; q[2 * J + K] <- A; q }
    f <- function(p) { q <- full(p); m3(g$z, g$w, q[1:J], q[J + 1:J], q[2 * J + 1:J]) }
    gr <- function(p) { q <- full(p); m3(g$z, g$w, q[1:J], q[J + 1:J], q[2 * J + 1:J], TRUE)[free] }
    h <- diff(g$z)[1]
    v <- Inf
    for (loc in c(g$z, g$z[-length(g$z)] + h / 2)) {
      if (loc < -1.5 || loc > 2.3) next
      s <- c(rep(0.2, J), 1.5 * B0, rep(1.5, J)); s[J + K] <- -A * loc
      r <- fit(f, gr, s[free], c(rep(0, J), rep(-1e4, 2 * J))[free],
               c(rep(0.99, J), rep(1e4, 2 * J))[free])
      v <- min(v, r$value)
    }
    say(sprintf("fixed_%d_%d_%d %.3f", K, A, KAQ[3], v))
  }
}
if (part == "all") writeLines(lines, sprintf("%s/verdict_sweeps_sets_ref.txt", out))
