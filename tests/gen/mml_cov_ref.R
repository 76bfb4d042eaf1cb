# mml_cov_ref.R: simulated data of the end-to-end case of an EM estimation
# with an item covariate, and the maximum of its marginal likelihood, found
# independently of the program.
#
# The likelihood is the program's own (see mml_ref.R) with the item
# covariate x of each case in the linear predictor of every item, an effect
# beta_j of its own per item:
#   P_j(1 | theta, x) = e / (1 + e), e = exp(a_j theta - b_j + beta_j x),
# capped at exactly 1 when e exceeds 1000, every probability raised to 0.001
# when below it, on the default grid of 15 nodes on -4 .. 4 with the weights
# dnorm(node) * spacing. The maximum is found by optim (BFGS, Nelder-Mead,
# BFGS) from moment starts.
#
# Run from the repository root: Rscript tests/gen/mml_cov_ref.R
# Writes tests/e2e/mml_2pl_cov_em/files/items.dat (six responses and x per
# case) and the line "mml_2pl_cov" of tests/data/estimation/mml_ref.txt.

nodes <- seq(-4, 4, length.out = 15)
w <- dnorm(nodes) * (nodes[2] - nodes[1])
w <- w / sum(w)  # the grid's weights sum to 1

m2ll <- function(par, y, x) {
  J <- ncol(y)
  a <- par[1:J]; b <- par[J + 1:J]; beta <- par[2 * J + 1:J]
  like <- matrix(1, nrow(y), length(nodes))
  for (j in 1:J) {
    p1 <- sapply(c(0, 1), function(xv) {
      e <- exp(a[j] * nodes - b[j] + beta[j] * xv)
      plogis(log(e))
    })  # nodes x 2
    P <- t(p1[, x + 1])  # cases x nodes
    P[y[, j] == 0, ] <- 1 - P[y[, j] == 0, ]
    like <- like * pmax(P, .Machine$double.xmin)
  }
  -2 * sum(log(like %*% w))
}

maximise <- function(f, start) {
  r <- optim(start, f, method = "BFGS", control = list(maxit = 5000, reltol = 1e-14))
  r <- optim(r$par, f, method = "Nelder-Mead", control = list(maxit = 40000, reltol = 1e-14))
  r <- optim(r$par, f, method = "BFGS", control = list(maxit = 5000, reltol = 1e-14))
  r
}

set.seed(20261213)
J <- 6; N <- 600
a <- runif(J, 0.7, 1.8); b <- runif(J, -1.2, 1.2); beta <- c(0.8, -0.6, 0.5, 0, 0.4, -0.3)
x <- rbinom(N, 1, 0.5)
theta <- rnorm(N)
y <- sapply(1:J, function(j) as.integer(runif(N) < plogis(a[j] * theta - b[j] + beta[j] * x)))
writeLines(apply(cbind(y, x), 1, paste, collapse = ""), "tests/e2e/mml_2pl_cov_em/files/items.dat")
start <- c(rep(1, J), -qlogis(colMeans(y)), rep(0, J))
r <- maximise(function(p) m2ll(p, y, x), start)

ref <- "tests/data/estimation/mml_ref.txt"
lines <- readLines(ref)
lines <- c(lines[!grepl("^mml_2pl_cov ", lines)], sprintf("mml_2pl_cov %.6f", r$value))
writeLines(lines, ref)
cat(sprintf("mml_2pl_cov %.6f\n", r$value))
