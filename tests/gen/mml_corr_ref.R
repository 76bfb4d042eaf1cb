# mml_corr_ref.R: simulated data of the end-to-end case of two correlated
# latent dimensions, and the maximum of the program's marginal likelihood
# for it, found independently of the program.
#
# Items 1-6 load on the first dimension, 7-12 on the second:
#   P_j(1 | theta) = e / (1 + e), e = exp(a_j theta_d(j) + B_j),
# capped at exactly 1 when e exceeds 1000, every probability raised to 0.001
# when below it. The grid is the product of the default 15 nodes on -4 .. 4
# (weights dnorm(node) * spacing); a point's weight is the product weight
# times exp(-(x' R^-1 x - x' x) / 2) / sqrt(det R), all scaled so that they
# sum to the sum of the product weights. The maximum is found by optim
# (BFGS, restarted once) from two starts, the better kept.
#
# Run from the repository root: Rscript tests/gen/mml_corr_ref.R
# Writes tests/e2e/mml_correlated/files/items.dat, the line "mml_corr" of
# tests/data/estimation/mml_ref.txt and the estimates in
# tests/data/estimation/mml_corr_par.txt.

J <- 12
dim_of <- rep(1:2, each = 6)
# The grid and its weights; the likelihood below, over every case on the
# whole grid, and its maximiser take the place of the library's.
source("tests/gen/mml_corr_lib.R")
m2ll <- function(par, y) {
  a <- par[1:J]; B <- par[J + 1:J]; r <- tanh(par[2 * J + 1])
  if (!is.finite(r) || abs(r) > 0.9999) return(1e10)
  like <- matrix(1, nrow(y), nrow(grid))
  for (j in 1:J) {
    e <- exp(a[j] * grid[, dim_of[j]] + B[j])
    p <- plogis(log(e))
    P <- outer(y[, j], p, function(yy, pp) ifelse(yy == 1, pp, 1 - pp))
    like <- like * pmax(P, .Machine$double.xmin)
  }
  -2 * sum(log(like %*% weights(r)))
}

maximise <- function(f, start) {
  r <- optim(start, f, method = "BFGS", control = list(maxit = 5000, reltol = 1e-15))
  optim(r$par, f, method = "BFGS", control = list(maxit = 5000, reltol = 1e-15))
}

set.seed(20261215)
N <- 1000
a <- runif(J, 0.9, 1.8); B <- runif(J, -1.2, 1.2); rho <- 0.5
z1 <- rnorm(N); z2 <- rho * z1 + sqrt(1 - rho^2) * rnorm(N)
theta <- cbind(z1, z2)
y <- sapply(1:J, function(j) as.integer(runif(N) < plogis(a[j] * theta[, dim_of[j]] + B[j])))
writeLines(apply(y, 1, paste, collapse = ""), "tests/e2e/mml_correlated/files/items.dat")
f <- function(p) m2ll(p, y)
r1 <- maximise(f, c(rep(1, J), qlogis(colMeans(y)), 0.3))
r2 <- maximise(f, c(rep(1.5, J), qlogis(colMeans(y)), 0.8))
r <- if (r1$value <= r2$value) r1 else r2
par <- c(r$par[1:(2 * J)], tanh(r$par[2 * J + 1]))

ref <- "tests/data/estimation/mml_ref.txt"
lines <- readLines(ref)
lines <- c(lines[!grepl("^mml_corr ", lines)], sprintf("mml_corr %.6f", r$value))
writeLines(lines, ref)
writeLines(c("# a_1..a_12, B_1..B_12, r at the maximum (tests/gen/mml_corr_ref.R)",
             sprintf("%.6f", par)), "tests/data/estimation/mml_corr_par.txt")
cat(sprintf("mml_corr %.6f  (starts %.6f %.6f)\n", r$value, r1$value, r2$value))
print(round(par, 4))
