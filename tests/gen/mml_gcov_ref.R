# mml_gcov_ref.R: simulated data of the end-to-end case of a group covariate
# (a categorical person variable with levels 0, 1 and 2 whose levels 1 and 2
# shift every item's intercept by an effect of the item's own), and the
# maximum of the program's marginal likelihood for it, found independently
# of the program.
#
#   P_j(1 | theta, l) = e / (1 + e), e = exp(a_j theta + B_j + delta_lj),
# delta_0j = 0, capped at exactly 1 when e exceeds 1000, every probability
# raised to 0.001 when below it, on the default grid of 15 nodes on -4 .. 4
# with the weights exp(-node^2 / 2) / 2.5066282749176025 * spacing (not
# normalised). The maximum is found by optim (BFGS with the analytic
# gradient, Nelder-Mead, BFGS) from three starts, the best kept.
#
# Run from the repository root: Rscript tests/gen/mml_gcov_ref.R
# Writes tests/e2e/mml_2pl_gcov/files/items.dat (six responses and the level
# per case), the line "mml_2pl_gcov" of tests/data/estimation/mml_ref.txt and
# the estimates in tests/data/estimation/mml_gcov_par.txt.

h <- 8 / 14
nodes <- -4 + (0:14) * h
w <- exp(-nodes^2 / 2) / 2.5066282749176025 * h
w <- w / sum(w)  # the grid's weights sum to 1

J <- 6
unpack <- function(par) {
  list(a = par[1:J], B = par[J + 1:J], d = rbind(0, matrix(par[2 * J + 1:(2 * J)], 2, byrow = TRUE)))
}

# -2 log L and its gradient.
m2ll_grad <- function(par, y, lev) {
  p <- unpack(par)
  N <- nrow(y)
  like <- matrix(1, N, length(nodes))
  g <- vector("list", J)
  for (j in 1:J) {
    eta <- outer(p$d[lev + 1, j] + p$B[j], p$a[j] * nodes, "+")  # cases x nodes
    e <- exp(eta)
    P <- plogis(log(e))
    Q <- y[, j] * P + (1 - y[, j]) * (1 - P)
    floored <- Q < .Machine$double.xmin
    # d log Q / d eta of the unfloored, uncapped logistic, 0 where floored or capped.
    g[[j]] <- ifelse(floored, 0, y[, j] - P)
    like <- like * pmax(Q, .Machine$double.xmin)
  }
  L <- as.vector(like %*% w)
  r <- like * rep(w, each = N) / L  # posterior weights
  grad <- numeric(length(par))
  for (j in 1:J) {
    rg <- r * g[[j]]
    grad[j] <- -2 * sum(rg %*% nodes)
    s <- rowSums(rg)
    grad[J + j] <- -2 * sum(s)
    grad[2 * J + j] <- -2 * sum(s[lev == 1])
    grad[3 * J + j] <- -2 * sum(s[lev == 2])
  }
  list(f = -2 * sum(log(L)), g = grad)
}

maximise <- function(y, lev, start) {
  f <- function(p) m2ll_grad(p, y, lev)$f
  gr <- function(p) m2ll_grad(p, y, lev)$g
  r <- optim(start, f, gr, method = "BFGS", control = list(maxit = 5000, reltol = 1e-15))
  r <- optim(r$par, f, method = "Nelder-Mead", control = list(maxit = 40000, reltol = 1e-15))
  optim(r$par, f, gr, method = "BFGS", control = list(maxit = 5000, reltol = 1e-15))
}

set.seed(20261216)
N <- 600
a <- runif(J, 0.8, 1.7); B <- runif(J, -1, 1)
d1 <- runif(J, -0.6, 0.6); d2 <- runif(J, -0.6, 0.6)
lev <- rep(0:2, each = N / 3)
theta <- rnorm(N)
eta <- outer(theta, a) + matrix(B, N, J, byrow = TRUE) + outer(lev == 1, d1) + outer(lev == 2, d2)
y <- (matrix(runif(N * J), N) < plogis(eta)) * 1L
writeLines(apply(cbind(y, lev), 1, paste, collapse = ""), "tests/e2e/mml_2pl_gcov/files/items.dat")

B0 <- qlogis(colMeans(y))
fits <- list(maximise(y, lev, c(rep(1, J), B0, rep(0, 2 * J))),
             maximise(y, lev, c(rep(1.5, J), B0 + 0.3, rep(0.3, 2 * J))),
             maximise(y, lev, c(rep(0.6, J), B0 - 0.3, rep(-0.3, 2 * J))))
values <- sapply(fits, function(r) r$value)
r <- fits[[which.min(values)]]
gmax <- max(abs(m2ll_grad(r$par, y, lev)$g))
stopifnot(gmax < 1e-3)

ref <- "tests/data/estimation/mml_ref.txt"
lines <- readLines(ref)
lines <- c(lines[!grepl("^mml_2pl_gcov ", lines)], sprintf("mml_2pl_gcov %.6f", r$value))
writeLines(lines, ref)
writeLines(c("# a_1..a_6, B_1..B_6, level-1 effects 1..6, level-2 effects 1..6 at the maximum (tests/gen/mml_gcov_ref.R)",
             sprintf("%.6f", r$par)), "tests/data/estimation/mml_gcov_par.txt")
cat(sprintf("mml_2pl_gcov %.6f  (starts %s; largest gradient entry %.2g)\n", r$value,
            paste(sprintf("%.6f", values), collapse = " "), gmax))
print(round(r$par, 4))
