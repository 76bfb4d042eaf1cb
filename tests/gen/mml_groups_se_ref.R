# mml_groups_se_ref.R: simulated data of the end-to-end case of standard
# errors in a two-group model (10 2PL items with equal parameters in both
# groups, group 2's latent mean and SD free, 1000 cases a group), the
# maximum of the program's marginal likelihood and the standard errors from
# the inverse of its Hessian by numDeriv::hessian, found independently of
# the program.
#
#   P_j(1 | theta) = e / (1 + e), e = exp(a_j theta + B_j), capped at
# exactly 1 when e exceeds 1000, every probability raised to 0.001 when
# below it; the default 15 nodes n on -4 .. 4 with the weights
# exp(-n^2 / 2) / 2.5066282749176025 * spacing (not normalised); group 2's
# nodes are sd * n + mean with the same weights. The maximum is found by
# optim (BFGS with the analytic gradient, Nelder-Mead, BFGS) from two
# starts, the better kept.
#
# Run from the repository root: Rscript tests/gen/mml_groups_se_ref.R
# Writes tests/e2e/groups_se_numderiv/files/items.dat (ten responses and
# the group per case), the line "groups_se" of
# tests/data/estimation/mml_ref.txt and tests/data/estimation/groups_se_par.txt
# (group 2's mean and SD and their standard errors).
library(numDeriv)

J <- 10
source("tests/gen/mml_groups_lib.R")

# Parameters: a_1..a_10, B_1..B_10, mean, SD of group 2.
m2ll_grad <- function(par, g1, g2) {
  a <- par[1:J]; B <- par[J + 1:J]; mu <- par[2 * J + 1]; s <- par[2 * J + 2]
  r1 <- group_m2ll(a, B, g1$y, g1$f, nodes)
  r2 <- group_m2ll(a, B, g2$y, g2$f, s * nodes + mu)
  list(f = r1$f + r2$f,
       g = c(r1$ga + r2$ga, r1$gB + r2$gB, sum(r2$gx), sum(r2$gx * nodes)))
}

patterns <- function(y) {
  key <- apply(y, 1, paste, collapse = "")
  first <- !duplicated(key)
  list(y = y[first, , drop = FALSE], f = as.vector(table(key)[key[first]]))
}

maximise <- function(f, gr, start) {
  r <- optim(start, f, gr, method = "BFGS", control = list(maxit = 5000, reltol = 1e-15))
  r <- optim(r$par, f, method = "Nelder-Mead", control = list(maxit = 40000, reltol = 1e-15))
  optim(r$par, f, gr, method = "BFGS", control = list(maxit = 5000, reltol = 1e-15))
}

set.seed(20261218)
n <- 1000
a <- runif(J, 0.7, 1.6); B <- runif(J, -1, 1)
sim <- function(mu, s) {
  theta <- rnorm(n, mu, s)
  (matrix(runif(n * J), n) < plogis(outer(theta, a) + matrix(B, n, J, byrow = TRUE))) * 1L
}
y1 <- sim(0, 1); y2 <- sim(0.4, 1.2)
writeLines(c(apply(cbind(y1, 1), 1, paste, collapse = ""), apply(cbind(y2, 2), 1, paste, collapse = "")),
           "tests/e2e/groups_se_numderiv/files/items.dat")
g1 <- patterns(y1); g2 <- patterns(y2)
f <- function(p) m2ll_grad(p, g1, g2)$f
gr <- function(p) m2ll_grad(p, g1, g2)$g
p0 <- c(rep(1, J), rep(0, J), 0.2, 1.1)
stopifnot(max(abs(grad(f, p0) - gr(p0))) < 1e-3)
fits <- list(maximise(f, gr, c(rep(1, J), qlogis(colMeans(y1)), 0, 1)),
             maximise(f, gr, c(rep(1.4, J), qlogis(colMeans(y1)) + 0.2, 0.5, 1.3)))
values <- sapply(fits, function(r) r$value)
r <- fits[[which.min(values)]]
gmax <- max(abs(gr(r$par)))
stopifnot(gmax < 1e-3)
# The Hessian of -log L, as the program's standard errors invert it.
H <- hessian(function(p) f(p) / 2, r$par)
se <- sqrt(diag(solve(H)))

ref <- "tests/data/estimation/mml_ref.txt"
lines <- readLines(ref)
lines <- c(lines[!grepl("^groups_se ", lines)], sprintf("groups_se %.6f", r$value))
writeLines(lines, ref)
writeLines(c("# group 2's mean, SD, s.e. of the mean, s.e. of the SD (tests/gen/mml_groups_se_ref.R)",
             sprintf("%.6f", c(r$par[2 * J + 1:2], se[2 * J + 1:2]))),
           "tests/data/estimation/groups_se_par.txt")
cat(sprintf("groups_se %.6f  (starts %s; largest gradient entry %.2g)\n", r$value,
            paste(sprintf("%.6f", values), collapse = " "), gmax))
print(round(cbind(r$par, se), 4))
