# two_factor_maxima_ref.R: the data and the reference maxima of the
# end-to-end case two_factor_maxima: one trait fitted to items of two
# factors, whose likelihood has a maximum for each factor the trait may
# take. The maxima are found by base R on the program's grid Q=(4,15) (15
# nodes from -4 to 4, the weights the normal density summing to 1),
# independently of the program, from several starts: slopes 1 on every
# item, 2 on one factor's items and 0.3 on the other's, and the same the
# other way round, intercepts matched to the marginal proportions; the
# lowest -2 log L kept (optim's L-BFGS-B on the analytic gradient, run
# twice; graded thresholds at least 0.01 apart, as the program keeps them),
# and the highest, the other maximum, written beside it.
#   2PL:    P(y = 1) = plogis(a theta + B)
#   graded: P(y >= k) = plogis(a theta + B_k), B_1 > B_2 > B_3 (categories 0..3)
# The sets: N cases drawn with factors of s1 and s2 items, correlated r in
# [0, 0.25], slopes a1 about the first factor's and a2 about the second's
# such that s2 a2^2 is 0.8 to 1.5 times s1 a1^2 (draws of the generator
# below, from the seeds named; the columns shuffled). Run from the
# repository root: Rscript tests/gen/two_factor_maxima_ref.R
# Writes tests/data/estimation/two_factor_*.dat and
# tests/data/estimation/two_factor_maxima_ref.txt ("set best other").
grid <- function(R, Q) {
  z <- seq(-R, R, length.out = Q)
  w <- dnorm(z)
  list(z = z, w = w / sum(w))
}
draw <- function(seed) {
  set.seed(seed)
  sets <- list()
  for (fam in c("gr", "bi")) for (sz in list(c(4, 3), c(5, 2), c(6, 2))) for (rep in 1:8) {
    J <- sum(sz); N <- sample(c(400, 1000), 1)
    r <- runif(1, 0, 0.25)
    th1 <- rnorm(N); th2 <- r * th1 + sqrt(1 - r^2) * rnorm(N)
    f <- c(rep(1, sz[1]), rep(2, sz[2]))
    a1 <- runif(1, 0.8, 1.6)
    a2 <- a1 * sqrt(sz[1] / sz[2] * runif(1, 0.8, 1.5))
    a <- ifelse(f == 1, a1, a2) * runif(J, 0.85, 1.15)
    Y <- matrix(0L, N, J)
    for (j in 1:J) {
      th <- if (f[j] == 1) th1 else th2
      if (fam == "bi") {
        b <- rnorm(1, 0, 1)
        Y[, j] <- as.integer(runif(N) < plogis(a[j] * th + b))
      } else {
        b <- sort(rnorm(3, 0, 1.2), decreasing = TRUE)
        u <- runif(N)
        Y[, j] <- rowSums(sapply(1:3, function(k) u < plogis(a[j] * th + b[k])))
      }
    }
    o <- sample(J)
    sets[[sprintf("%s_%d%d_%d", fam, sz[1], sz[2], rep)]] <- list(Y = Y[, o], f = f[o])
  }
  sets
}
tiny <- 1e-150
g <- grid(4, 15)
# -2 log L of one trait over the grid and its gradient: items of K
# categories (K = 2 the 2PL), parameters slopes a (J) then intercepts B
# (J x (K - 1), by columns).
m2 <- function(d, K, p, grad = FALSE) {
  J <- ncol(d$Y); a <- p[1:J]; B <- matrix(p[J + 1:(J * (K - 1))], J)
  N <- nrow(d$Y); G <- length(g$z)
  ll <- matrix(0, N, G)
  for (q in 1:G) {
    Fk <- cbind(1, plogis(a * g$z[q] + B), 0)
    P <- pmax(Fk[, 1:K, drop = FALSE] - Fk[, 2:(K + 1), drop = FALSE], tiny)
    ll[, q] <- rowSums(sapply(1:J, function(j) log(P[j, d$Y[, j] + 1]))) + log(g$w[q])
  }
  mx <- apply(ll, 1, max)
  lse <- mx + log(rowSums(exp(ll - mx)))
  f <- -2 * sum(d$n * lse)
  if (!grad) return(f)
  post <- exp(ll - lse) * d$n
  ga <- rep(0, J); gB <- matrix(0, J, K - 1)
  for (q in 1:G) {
    s <- plogis(a * g$z[q] + B); ds <- s * (1 - s)
    Fk <- cbind(1, s, 0); dF <- cbind(0, ds, 0)
    P <- pmax(Fk[, 1:K, drop = FALSE] - Fk[, 2:(K + 1), drop = FALSE], tiny)
    for (j in 1:J) {
      y <- d$Y[, j] + 1
      w <- post[, q] / P[j, y]
      up <- dF[j, y]; dn <- dF[j, y + 1]
      ga[j] <- ga[j] + sum(w * (up - dn)) * g$z[q]
      for (k in 1:(K - 1)) gB[j, k] <- gB[j, k] + sum(w * ((y == k + 1) - (y == k)) * ds[j, k])
    }
  }
  -2 * c(ga, gB)
}
# The fit over the program's range: graded thresholds at least 0.01 apart
# (a category of one case puts its maximum there), by B_1 and the steps
# d_k = B_(k-1) - B_k >= 0.01.
fit <- function(d, K, st) {
  J <- ncol(d$Y)
  to_B <- function(u) {
    if (K == 2) return(u)
    D <- matrix(u[J + 1:(J * (K - 1))], J)
    c(u[1:J], t(apply(D, 1, function(x) cumsum(c(x[1], -x[-1])))))
  }
  f <- function(u) m2(d, K, to_B(u))
  gr <- function(u) {
    g <- m2(d, K, to_B(u), TRUE)
    if (K == 2) return(g)
    gB <- matrix(g[J + 1:(J * (K - 1))], J)
    gD <- t(apply(gB, 1, function(x) c(sum(x), -rev(cumsum(rev(x)))[-1])))
    c(g[1:J], gD)
  }
  B0 <- matrix(st[J + 1:(J * (K - 1))], J)
  u0 <- c(st[1:J], if (K == 2) B0 else cbind(B0[, 1], pmax(-t(apply(B0, 1, diff)), 0.01)))
  lo <- rep(-Inf, 2 * J)
  if (K > 2) lo <- c(rep(-Inf, 2 * J), rep(0.01, J * (K - 2)))
  r <- optim(u0, f, gr, method = "L-BFGS-B", lower = lo, control = list(maxit = 5000, factr = 10))
  optim(r$par, f, gr, method = "L-BFGS-B", lower = lo, control = list(maxit = 5000, factr = 10))$value
}
patterns <- function(Y) {
  key <- apply(Y, 1, paste, collapse = "")
  u <- !duplicated(key)
  list(Y = Y[u, , drop = FALSE], n = as.vector(table(key)[key[u]]))
}
maxima <- function(Y, f) {
  d <- patterns(Y); J <- ncol(Y); K <- max(Y) + 1
  cum <- sapply(1:(K - 1), function(k) colSums(Y >= k) / nrow(Y))
  cum <- pmin(pmax(cum, 0.005), 0.995)
  v <- c()
  for (a0 in list(rep(1, J), ifelse(f == 1, 2, 0.3), ifelse(f == 2, 2, 0.3)))
    v <- c(v, fit(d, K, c(a0, qlogis(cum) * sqrt(1 + a0^2 / 3))))
  v <- sort(v)
  c(v[1], v[length(v)])
}
chosen <- list(`4` = c("gr_43_1"), `5` = c("bi_52_5"), `10` = c("gr_52_4"),
               `11` = c("bi_43_2"), `12` = c("gr_43_7", "gr_62_8"))
lines <- character()
for (seed in names(chosen)) {
  sets <- draw(as.integer(seed))
  for (s in chosen[[seed]]) {
    name <- sprintf("two_factor_%s_%s", s, seed)
    Y <- sets[[s]]$Y
    writeLines(apply(Y, 1, paste, collapse = ""), sprintf("tests/data/estimation/%s.dat", name))
    m <- maxima(Y, sets[[s]]$f)
    lines <- c(lines, sprintf("%s %.3f %.3f", name, m[1], m[2])); message(tail(lines, 1))
  }
}
writeLines(lines, "tests/data/estimation/two_factor_maxima_ref.txt")
