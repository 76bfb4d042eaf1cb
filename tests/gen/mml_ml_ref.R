# mml_ml_ref.R: simulated data of the end-to-end case of a two-level model
# (a random intercept with a cluster-level covariate), and the maximum of
# the program's marginal likelihood for it, found independently of the
# program.
#
# Level 1: THETA = B0 + D1 e; level 2: B0 = G00 + G01 w + U0. Each case (not
# each cluster) integrates its own random parts over the two-dimensional
# grid of the default 15 nodes n on -4 .. 4, u on the first dimension, e on
# the second, the residual scale D1 fixed at 1:
#   T = G00 + G01 w + A n_u + n_e,
#   P_j(1 | T) = e / (1 + e), e = exp(a_j T + B_j), capped at exactly 1 when
#   e exceeds 1000, every probability raised to 0.001 when below it;
# the weight of a point is q(n_u) q(n_e), q(n) = exp(-n^2 / 2) /
# 2.5066282749176025 * spacing: u and e are standard normal on the grid (the
# level-2 correlation matrix of one random part is 1), and the random part
# A u has variance A^2. Item 1 is fixed at a = 1, B = 0 (it sets the scale
# and the origin of the trait). The maximum is found by optim (BFGS with the
# analytic gradient, Nelder-Mead, BFGS) from three starts, the best kept.
#
# The data have 40 clusters of 10 cases and one cluster of a single case.
#
# Run from the repository root: Rscript tests/gen/mml_ml_ref.R
# Writes tests/e2e/mml_multilevel/files/items.dat (six responses, w and the
# two-digit cluster code per case), the line "mml_multilevel" of
# tests/data/estimation/mml_ref.txt and the estimates in
# tests/data/estimation/mml_ml_par.txt.
library(numDeriv)  # only to check the analytic gradient

h <- 8 / 14
nodes <- -4 + (0:14) * h
q <- exp(-nodes^2 / 2) / 2.5066282749176025 * h
q <- q / sum(q)  # the grid's weights sum to 1
nu <- rep(nodes, times = 15)  # first dimension fastest
ne <- rep(nodes, each = 15)
qq <- rep(q, times = 15) * rep(q, each = 15)

J <- 6
# -2 log L and its gradient over the distinct rows (responses, w), each
# counted as often as it occurs.
m2ll_grad <- function(par, y, w, freq) {
  a <- c(1, par[1:(J - 1)]); B <- c(0, par[J - 1 + 1:(J - 1)])
  G00 <- par[2 * J - 1]; G01 <- par[2 * J]; A <- par[2 * J + 1]
  if (A < 0.01) return(list(f = 1e10, g = rep(0, length(par))))
  W <- qq
  T <- outer(G00 + G01 * w, A * nu + ne, "+")  # rows x points
  N <- nrow(y)
  like <- matrix(1, N, length(W))
  g <- vector("list", J)
  for (j in 1:J) {
    e <- exp(a[j] * T + B[j])
    P <- plogis(log(e))
    Q <- y[, j] * P + (1 - y[, j]) * (1 - P)
    g[[j]] <- ifelse(Q < .Machine$double.xmin, 0, y[, j] - P)  # d log Q / d eta
    like <- like * pmax(Q, .Machine$double.xmin)
  }
  L <- as.vector(like %*% W)
  r <- like * rep(W, each = N) / L * freq
  grad <- numeric(length(par))
  s <- matrix(0, N, length(W))
  for (j in 1:J) {
    s <- s + a[j] * g[[j]]
    if (j == 1) next
    grad[j - 1] <- sum(r * g[[j]] * T)
    grad[J - 1 + j - 1] <- sum(r * g[[j]])
  }
  grad[2 * J - 1] <- sum(r * s)
  grad[2 * J] <- sum(rowSums(r * s) * w)
  grad[2 * J + 1] <- sum(r * s * rep(nu, each = N))
  list(f = -2 * sum(freq * log(L)), g = -2 * grad)
}

maximise <- function(f, gr, start) {
  r <- optim(start, f, gr, method = "BFGS", control = list(maxit = 5000, reltol = 1e-15))
  r <- optim(r$par, f, method = "Nelder-Mead", control = list(maxit = 40000, reltol = 1e-15))
  optim(r$par, f, gr, method = "BFGS", control = list(maxit = 5000, reltol = 1e-15))
}

set.seed(20261217)
K <- 40; m <- 10
a <- runif(J, 0.8, 1.7); B <- runif(J, -1, 1); a[1] <- 1; B[1] <- 0
clus <- c(rep(1:K, each = m), K + 1)
wk <- rbinom(K + 1, 1, 0.5); uk <- rnorm(K + 1)
w <- wk[clus]
theta <- 0.5 * w + 0.6 * uk[clus] + rnorm(length(clus))
N <- length(clus)
y <- (matrix(runif(N * J), N) < plogis(outer(theta, a) + matrix(B, N, J, byrow = TRUE))) * 1L
writeLines(apply(cbind(y, w, sprintf("%02d", clus)), 1, paste, collapse = ""),
           "tests/e2e/mml_multilevel/files/items.dat")

key <- apply(cbind(y, w), 1, paste, collapse = "")
first <- !duplicated(key)
yd <- y[first, ]; wd <- w[first]; fd <- as.vector(table(key)[key[first]])
f <- function(p) m2ll_grad(p, yd, wd, fd)$f
gr <- function(p) m2ll_grad(p, yd, wd, fd)$g
stopifnot(max(abs(grad(f, c(rep(1.1, J - 1), rep(0.1, J - 1), 0.2, 0.3, 0.7)) -
                  gr(c(rep(1.1, J - 1), rep(0.1, J - 1), 0.2, 0.3, 0.7)))) < 1e-4)
fits <- list(maximise(f, gr, c(rep(1, J - 1), rep(0, J - 1), 0, 0, 0.5)),
             maximise(f, gr, c(rep(1.5, J - 1), rep(0.3, J - 1), 0.3, 0.5, 1)),
             maximise(f, gr, c(rep(0.7, J - 1), rep(-0.3, J - 1), -0.3, -0.2, 0.7)))
values <- sapply(fits, function(r) r$value)
r <- fits[[which.min(values)]]
gmax <- max(abs(gr(r$par)))
stopifnot(gmax < 1e-3, is.finite(r$value))

ref <- "tests/data/estimation/mml_ref.txt"
lines <- readLines(ref)
lines <- c(lines[!grepl("^mml_multilevel ", lines)], sprintf("mml_multilevel %.6f", r$value))
writeLines(lines, ref)
writeLines(c("# a_2..a_6, B_2..B_6, G00, G01, A at the maximum (tests/gen/mml_ml_ref.R)",
             sprintf("%.6f", r$par)), "tests/data/estimation/mml_ml_par.txt")
cat(sprintf("mml_multilevel %.6f  (starts %s; largest gradient entry %.2g)\n", r$value,
            paste(sprintf("%.6f", values), collapse = " "), gmax))
print(round(r$par, 4))
