# mml_scov_ref.R: simulated data of the end-to-end case of a subject
# covariate that is no item of the model, and the maximum of the program's
# marginal likelihood for it, found independently of the program.
#
# The subject covariate w of a case is added to every slope:
#   P_j(1 | theta, w) = e / (1 + e), e = exp((a_j + gamma w) theta + B_j),
# capped at exactly 1 when e exceeds 1000, every probability raised to 0.001
# when below it, on the default grid of 15 nodes on -4 .. 4 with the weights
# dnorm(node) * spacing. The maximum is found by optim (BFGS, Nelder-Mead,
# BFGS) from two starts, the better kept.
#
# Run from the repository root: Rscript tests/gen/mml_scov_ref.R
# Writes tests/e2e/mml_2pl_scov/files/items.dat (eight responses and w per
# case), the line "mml_2pl_scov" of tests/data/estimation/mml_ref.txt and
# the estimates in tests/data/estimation/mml_scov_par.txt.

nodes <- seq(-4, 4, length.out = 15)
w <- dnorm(nodes) * (nodes[2] - nodes[1])
w <- w / sum(w)  # the grid's weights sum to 1

m2ll <- function(par, y, x) {
  J <- ncol(y)
  a <- par[1:J]; B <- par[J + 1:J]; g <- par[2 * J + 1]
  like <- matrix(1, nrow(y), length(nodes))
  for (j in 1:J) {
    p1 <- sapply(c(0, 1), function(xv) {
      e <- exp((a[j] + g * xv) * nodes + B[j])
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

set.seed(20261214)
J <- 8; N <- 800
a <- runif(J, 0.7, 1.6); B <- runif(J, -1.2, 1.2); gamma <- 0.6
x <- rbinom(N, 1, 0.5)
theta <- rnorm(N)
y <- sapply(1:J, function(j) as.integer(runif(N) < plogis((a[j] + gamma * x) * theta + B[j])))
writeLines(apply(cbind(y, x), 1, paste, collapse = ""), "tests/e2e/mml_2pl_scov/files/items.dat")
f <- function(p) m2ll(p, y, x)
r1 <- maximise(f, c(rep(1, J), qlogis(colMeans(y)), 0))
r2 <- maximise(f, c(rep(1.5, J), qlogis(colMeans(y)), 0.3))
r <- if (r1$value <= r2$value) r1 else r2

ref <- "tests/data/estimation/mml_ref.txt"
lines <- readLines(ref)
lines <- c(lines[!grepl("^mml_2pl_scov ", lines)], sprintf("mml_2pl_scov %.6f", r$value))
writeLines(lines, ref)
writeLines(c("# a_1..a_8, B_1..B_8, gamma at the maximum (tests/gen/mml_scov_ref.R)",
             sprintf("%.6f", r$par)), "tests/data/estimation/mml_scov_par.txt")
cat(sprintf("mml_2pl_scov %.6f  (starts %.6f %.6f)\n", r$value, r1$value, r2$value))
print(round(r$par, 4))
