# Bifactor normal-ogive data for the general-plus-specific MCMC run: 2000
# cases, 12 binary items, a general factor and three specific factors of four
# items each, all four factors independent N(0, 1).
#   P(y_ij = 1) = Phi(a_j theta_i1 + b_j theta_if(j) - beta_j)
# General slopes a in [0.8, 1.4], specific slopes b in [0.6, 1.0],
# thresholds beta in [-1, 1]. Writes the data (one digit string per case)
# and the generating values (item, a, b, beta).
#   Rscript tests/gen/mcmc_bifactor.R tests/e2e/mcmc_bifactor/files tests/data/mcmc
args <- commandArgs(TRUE)
set.seed(2088)
n <- 2000; J <- 12
a <- round(sample(seq(0.8, 1.4, length.out = J)), 4)
b <- round(sample(seq(0.6, 1.0, length.out = J)), 4)
beta <- round(sample(seq(-1, 1, length.out = J)), 4)
f <- rep(1:3, each = 4)
g <- rnorm(n)
s <- matrix(rnorm(3 * n), n, 3)
y <- sapply(1:J, function(j) as.integer(a[j] * g + b[j] * s[, f[j]] - beta[j] + rnorm(n) > 0))
writeLines(apply(y, 1, paste, collapse = ""), file.path(args[1], "bifactor.dat"))
out <- file(file.path(args[2], "bifactor_truth.txt"), "w")
writeLines("# item general_slope specific_slope threshold (tests/gen/mcmc_bifactor.R)", out)
writeLines(sprintf("%d %.4f %.4f %.4f", 1:J, a, b, beta), out)
close(out)
