# 2PNO on one factor: 1000 simulated cases, 10 binary items, and the
# posterior summaries of MCMCpack's MCMCirt1d on the same data with the
# priors of the program's sampler (theta ~ N(0, 1): T0 = 1; alpha and beta ~
# N(0, 1): AB0 = 1). MCMCirt1d's latent response is beta theta - alpha, so
# its alpha is the threshold b and its beta the slope a. A long chain;
# MCSE by coda's batchSE with batches of 1000.
#   Rscript tests/gen/mcmc_mcmcpack.R tests/e2e/mcmc_2pno/files tests/data/mcmc
suppressMessages({library(MCMCpack); library(coda)})
args <- commandArgs(TRUE)
set.seed(861)
n <- 1000; J <- 10
a <- seq(0.6, 1.5, length.out = J)
b <- seq(-1.2, 1.0, length.out = J)
theta <- rnorm(n)
y <- sapply(1:J, function(j) as.integer(a[j] * theta - b[j] + rnorm(n) > 0))
writeLines(apply(y, 1, paste, collapse = ""), file.path(args[1], "twopno.dat"))
rownames(y) <- paste0("p", 1:n)
colnames(y) <- paste0("item", 1:J)
top <- rownames(y)[which.max(rowSums(y))]
cons <- list(); cons[[top]] <- "+"
fit <- MCMCirt1d(y, theta.constraints = cons, burnin = 5000, mcmc = 50000, thin = 1,
                 T0 = 1, AB0 = 1, store.item = TRUE, store.ability = FALSE, seed = 86)
X <- as.matrix(fit)
se <- batchSE(mcmc(X), batchSize = 1000)
out <- c("# item b_mean b_sd b_mcse a_mean a_sd a_mcse (MCMCirt1d alpha, beta)")
for (j in 1:J) {
  al <- paste0("alpha.item", j); be <- paste0("beta.item", j)
  out <- c(out, sprintf("%d %.6f %.6f %.6f %.6f %.6f %.6f", j, mean(X[, al]), sd(X[, al]),
                        se[al], mean(X[, be]), sd(X[, be]), se[be]))
}
writeLines(out, file.path(args[2], "mcmcpack_2pno.txt"))
