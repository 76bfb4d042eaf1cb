# mml_corr_edge_ref.R: simulated data of the end-to-end case of two latent
# dimensions correlated near 1 (8 and 8 items, true r = 0.99), and the
# maximum of the program's marginal likelihood for it on a grid of 31
# nodes on -4 .. 4 (Q=(4,31)), found independently of the program.
#
# The likelihood is that of tests/gen/mml_corr_lib.R on 31 nodes. Its
# maximum lies at a correlation beyond 0.98, in the region where the
# end-point test tries the correlation moved towards 0 (probe_plateau):
# there the likelihood still has its maximum, and the trials lie higher.
# The maximum is found by optim (BFGS with the analytic gradient of the
# item parameters and a central difference of the weights in atanh r,
# restarted once) from three starts, the best kept; a profile of -2 log L
# over r (the items re-fitted at each) checks that no r beyond lies lower.
#
# Run from the repository root: Rscript tests/gen/mml_corr_edge_ref.R
# Writes tests/e2e/mml_correlated_edge/files/items.dat, the line
# "mml_corr_edge" of tests/data/estimation/mml_ref.txt and the estimates in
# tests/data/estimation/mml_corr_edge_par.txt.

J <- 16
dim_of <- c(rep(1, 8), rep(2, 8))
n_nodes <- 31
source("tests/gen/mml_corr_lib.R")

set.seed(20261216)
N <- 1000
a <- runif(J, 0.9, 1.8); B <- runif(J, -1.2, 1.2); rho <- 0.99
z1 <- rnorm(N); z2 <- rho * z1 + sqrt(1 - rho^2) * rnorm(N)
theta <- cbind(z1, z2)
y <- sapply(1:J, function(j) as.integer(runif(N) < plogis(a[j] * theta[, dim_of[j]] + B[j])))
writeLines(apply(y, 1, paste, collapse = ""), "tests/e2e/mml_correlated_edge/files/items.dat")
pat <- distinct_patterns(y)
yp <- pat$y
fp <- pat$f
rs <- lapply(list(c(rep(1, J), qlogis(colMeans(y)), atanh(0.3)),
                  c(rep(1.5, J), qlogis(colMeans(y)), atanh(0.9)),
                  c(rep(1.2, J), qlogis(colMeans(y)), atanh(0.99))),
             function(s) maximise(s, yp, fp))
r <- rs[[which.min(sapply(rs, function(x) x$value))]]
par <- c(r$par[1:(2 * J)], tanh(r$par[2 * J + 1]))
# The profile over r beyond the maximum: the items re-fitted at each r.
profile <- sapply(c(0.95, 0.97, 0.99, 0.995, 0.999), function(rr) {
  fn <- function(p) m2ll(c(p, atanh(rr)), yp, fp)
  gr <- function(p) m2ll_grad(c(p, atanh(rr)), yp, fp)[1:(2 * J)]
  optim(r$par[1:(2 * J)], fn, gr, method = "BFGS",
        control = list(maxit = 5000, reltol = 1e-15))$value
})
stopifnot(all(profile > r$value))

ref <- "tests/data/estimation/mml_ref.txt"
lines <- readLines(ref)
lines <- c(lines[!grepl("^mml_corr_edge ", lines)], sprintf("mml_corr_edge %.6f", r$value))
writeLines(lines, ref)
writeLines(c("# a_1..a_16, B_1..B_16, r at the maximum on 31 nodes (tests/gen/mml_corr_edge_ref.R)",
             sprintf("%.6f", par)), "tests/data/estimation/mml_corr_edge_par.txt")
cat(sprintf("mml_corr_edge %.6f  (starts %s), max |gradient| %.2e, r %.5f\n", r$value,
            paste(sprintf("%.6f", sapply(rs, function(x) x$value)), collapse = " "),
            max(abs(m2ll_grad(r$par, yp, fp))), par[2 * J + 1]))
cat("profile at r 0.95 0.97 0.99 0.995 0.999:", sprintf("%.3f", profile), "\n")
