# mml_local_maxima_ref.R: two simulated sets on which a likelihood with a
# probability floor of 0.001 and a cap of the 2PL probability at 1 had
# several maxima close together, and the maxima of the model's own
# likelihood, found independently of the program by optim (BFGS with the
# analytic gradient, restarted once) from several starts: every start ends
# at the same one.
#
# groups   8 2PL items held equal in two groups of 4200 cases, group 2's
#          latent mean and SD free, slopes up to 4:
#            P_j(1 | theta) = plogis(a_j theta + B_j), each category's
#          probability computed directly; the default 15 nodes n on -4 .. 4
#          with the weights exp(-n^2 / 2) / 2.5066282749176025 * spacing,
#          normalised to sum 1; group 2's nodes are sd * n + mean with the
#          same weights.
# nominal  4 nominal items of 4 categories, 392 cases:
#            P_jk = exp(s_k theta + b_k) / sum_m exp(s_m theta + b_m),
#          s_0 = b_0 = 0; the same nodes and weights.
# A probability enters the logarithm raised to the smallest normal double
# only where it underflows (FLOOR). Each likelihood has one maximum; were
# there more, the likelihood along the segment between the two best would
# be printed.
#
# Run from the repository root: Rscript tests/gen/mml_local_maxima_ref.R
# Writes tests/e2e/mml_local_maxima/files/groups.dat and nominal.dat and
# the distinct maxima, best first (-2 log L, then the parameters: a_1..a_8,
# B_1..B_8, mean, SD; and per item b_1..b_3, s_1..s_3) in
# tests/data/estimation/mml_maxima_groups.txt and mml_maxima_nominal.txt.

J <- 8
source("tests/gen/mml_groups_lib.R")
FLOOR <- .Machine$double.xmin

patterns <- function(y) {
  key <- apply(y, 1, paste, collapse = "")
  first <- !duplicated(key)
  list(y = y[first, , drop = FALSE], f = as.vector(table(key)[key[first]]))
}
fit <- function(start, fn, gr) {
  r <- optim(start, fn, gr, method = "BFGS", control = list(maxit = 5000, reltol = 1e-15))
  optim(r$par, fn, gr, method = "BFGS", control = list(maxit = 5000, reltol = 1e-15))
}
# The distinct maxima of the fits (values 0.005 apart), best first.
distinct <- function(fits) {
  fits <- fits[order(sapply(fits, function(r) r$value))]
  keep <- list()
  for (r in fits)
    if (!length(keep) || all(abs(sapply(keep, function(k) k$value) - r$value) > 0.005))
      keep[[length(keep) + 1]] <- r
  keep
}
write_maxima <- function(keep, file, what) {
  writeLines(c(sprintf("# distinct maxima, best first: -2 log L, %s (tests/gen/mml_local_maxima_ref.R)", what),
               sapply(keep, function(r) paste(sprintf("%.6f", c(r$value, r$par)), collapse = " "))),
             file)
}
segment <- function(fn, fs, p0, p1) {
  ts <- seq(-0.25, 1.25, by = 0.125)
  v <- sapply(ts, function(t) fn(p0 + t * (p1 - p0)))
  vs <- sapply(ts, function(t) fs(p0 + t * (p1 - p0)))
  print(round(cbind(t = ts, program = v - min(v), no_cap_no_floor = vs - min(vs)), 4))
}

## Two groups.
J <- 8
groups_m2ll <- function(par, g1, g2, ...) {
  a <- par[1:J]; B <- par[J + 1:J]; mu <- par[2 * J + 1]; s <- par[2 * J + 2]
  if (s <= 0.01) return(list(f = 1e10, g = rep(0, length(par))))
  r1 <- group_m2ll(a, B, g1$y, g1$f, nodes, ...)
  r2 <- group_m2ll(a, B, g2$y, g2$f, s * nodes + mu, ...)
  list(f = r1$f + r2$f, g = c(r1$ga + r2$ga, r1$gB + r2$gB, sum(r2$gx), sum(r2$gx * nodes)))
}
set.seed(1)
n <- 4200
a <- runif(J, 0.8, 4.0); B <- runif(J, -3, 3)
sim <- function(mu, s) {
  theta <- rnorm(n, mu, s)
  (matrix(runif(n * J), n) < plogis(outer(theta, a) + matrix(B, n, J, byrow = TRUE))) * 1L
}
y1 <- sim(0, 1); y2 <- sim(0.5, 1.3)
g1 <- patterns(y1); g2 <- patterns(y2)
writeLines(c(apply(cbind(y1, 1), 1, paste, collapse = ""), apply(cbind(y2, 2), 1, paste, collapse = "")),
           "tests/e2e/mml_local_maxima/files/groups.dat")
fn <- function(p) groups_m2ll(p, g1, g2)$f
gr <- function(p) groups_m2ll(p, g1, g2)$g
starts <- list(c(rep(0.2, J), rep(0.2, J), 0, 1), c(rep(1, J), qlogis(colMeans(y1)), 0, 1))
for (k in 1:6)
  starts[[length(starts) + 1]] <- c(runif(J, 0.5, 3), qlogis(colMeans(y1)) + rnorm(J, 0, 0.5),
                                    runif(1, -0.5, 0.8), runif(1, 0.8, 1.5))
fits <- lapply(starts, fit, fn = fn, gr = gr)
keep <- distinct(fits)
write_maxima(keep, "tests/data/estimation/mml_maxima_groups.txt", "a_1..a_8, B_1..B_8, mean, SD")
cat("groups: maxima", sprintf("%.4f", sapply(keep, function(r) r$value)),
    "from the starts", sprintf("%.3f", sapply(fits, function(r) r$value)), "\n")
fs <- function(p) groups_m2ll(p, g1, g2, floor = 0, cap = FALSE)$f
smooth <- lapply(keep, function(r) optim(r$par, fs, method = "BFGS",
                                         control = list(maxit = 5000, reltol = 1e-15)))
cat("groups without cap and floor, from each maximum:", sprintf("%.4f", sapply(smooth, function(r) r$value)), "\n")
if (length(keep) > 1) segment(fn, fs, keep[[length(keep)]]$par, keep[[1]]$par)

## Nominal.
J <- 4; K <- 4
nominal_m2ll <- function(par, y, f, floor = FLOOR) {
  P <- array(0, c(J, K, length(nodes)))
  like <- matrix(1, nrow(y), length(nodes))
  for (j in 1:J) {
    b <- par[(j - 1) * 6 + 1:3]; s <- par[(j - 1) * 6 + 4:6]
    eta <- rbind(0, outer(s, nodes) + b)
    m <- apply(eta, 2, max)
    e <- exp(eta - rep(m, each = K)); P[j, , ] <- e / rep(colSums(e), each = K)
    like <- like * pmax(P[j, y[, j] + 1, ], floor)
  }
  L <- as.vector(like %*% q)
  post <- like * rep(q, each = nrow(y)) / L * f
  g <- numeric(length(par))
  for (j in 1:J) {
    Py <- P[j, y[, j] + 1, ]
    for (k in 1:(K - 1)) {
      # d log P_y / d eta_k = [y = k] - P_k, 0 where P_y is at the floor.
      d <- outer(y[, j] == k, rep(1, length(nodes))) - rep(P[j, k + 1, ], each = nrow(y))
      d[Py < floor] <- 0
      g[(j - 1) * 6 + k] <- -2 * sum(post * d)
      g[(j - 1) * 6 + 3 + k] <- -2 * sum(post * d * rep(nodes, each = nrow(y)))
    }
  }
  list(f = -2 * sum(f * log(L)), g = g)
}
set.seed(3)
N <- 392
S <- t(replicate(J, sort(runif(3, -0.5, 2.5))))
Bm <- matrix(runif(J * 3, -1, 1.5), J)
theta <- rnorm(N)
y <- sapply(1:J, function(j) {
  eta <- cbind(0, outer(theta, S[j, ]) + matrix(Bm[j, ], N, 3, byrow = TRUE))
  p <- exp(eta) / rowSums(exp(eta))
  apply(p, 1, function(pp) sample(0:3, 1, prob = pp))
})
writeLines(apply(y, 1, paste, collapse = ""), "tests/e2e/mml_local_maxima/files/nominal.dat")
pt <- patterns(y)
fn <- function(p) nominal_m2ll(p, pt$y, pt$f)$f
gr <- function(p) nominal_m2ll(p, pt$y, pt$f)$g
starts <- list(rep(0.2, 6 * J))
for (k in 1:9) starts[[length(starts) + 1]] <- rnorm(6 * J, 0, 1)
fits <- lapply(starts, fit, fn = fn, gr = gr)
# theta -> -theta with every slope negated leaves the likelihood as it is:
# each maximum is given with the slopes of its last item's top category
# positive, as the program's start values of 0.2 reach it.
for (i in seq_along(fits))
  if (fits[[i]]$par[6 * J] < 0) fits[[i]]$par[rep(6 * (1:J - 1), each = 3) + 4:6] <-
      -fits[[i]]$par[rep(6 * (1:J - 1), each = 3) + 4:6]
keep <- distinct(fits)
write_maxima(keep, "tests/data/estimation/mml_maxima_nominal.txt", "per item b_1..b_3, s_1..s_3")
cat("nominal: maxima", sprintf("%.4f", sapply(keep, function(r) r$value)),
    "from the starts", sprintf("%.3f", sapply(fits, function(r) r$value)), "\n")
fs <- function(p) nominal_m2ll(p, pt$y, pt$f, floor = 0)$f
smooth <- lapply(keep, function(r) optim(r$par, fs, method = "BFGS",
                                         control = list(maxit = 5000, reltol = 1e-15)))
cat("nominal without floor, from each maximum:", sprintf("%.4f", sapply(smooth, function(r) r$value)), "\n")
if (length(keep) > 1) segment(fn, fs, keep[[2]]$par, keep[[1]]$par)
