# Chain summaries against coda: deterministic chains x(k, j) = sin(0.37 k + j)
# + 0.5 cos(0.11 k j) + 0.001 k, k = 1..K, j = 1..3 (the test builds the same
# values), for K = 100 and K = 1005. Per column: mean and sd over all K draws,
# coda::batchSE(mcmc(X), batchSize = K %/% 10) over the first 10 batches.
#   Rscript tests/gen/mcmc_coda.R tests/data/mcmc/summaries.txt
suppressMessages(library(coda))
out <- commandArgs(TRUE)[1]
lines <- c("# K column mean sd batchSE (coda 0.19-4)")
for (K in c(100, 1005)) {
  k <- 1:K
  X <- sapply(1:3, function(j) sin(0.37 * k + j) + 0.5 * cos(0.11 * k * j) + 0.001 * k)
  b <- K %/% 10
  se <- batchSE(mcmc(X[1:(10 * b), ]), batchSize = b)
  for (j in 1:3)
    lines <- c(lines, sprintf("%d %d %.17g %.17g %.17g", K, j, mean(X[, j]), sd(X[, j]), se[j]))
}
writeLines(lines, out)
