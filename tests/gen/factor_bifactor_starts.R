# The oblique bifactor criterion's optimum for a loading matrix on which the
# start from the identity alone ends in a local minimum: the unrotated ML
# loadings of mokken's cavalini items 1-10 (three factors, as the listing
# prints them). GPArotation's bifactorQ from the identity and from 200
# random starts (Random.Start); the lowest criterion is stored in
# src/factor/random_start_test.cpp (BifactorReachesTheOptimum).
# Run: Rscript tests/gen/factor_bifactor_starts.R
suppressMessages(library(GPArotation))
A <- matrix(c(0.501, 0.128, 0.342, 0.955, -0.122, -0.046, 0.281, 0.395, 0.423, 0.907, -0.102,
              -0.017, 0.200, 0.611, 0.320, 0.276, 0.393, 0.456, 0.210, 0.783, 0.022, 0.147,
              0.152, 0.418, 0.158, 0.889, -0.181, -0.046, -0.575, 0.251), 10, 3, byrow = TRUE)
set.seed(1)
fit <- function(T) suppressWarnings(bifactorQ(A, Tmat = T, maxit = 10000, eps = 1e-8))
crit <- function(r) r$Table[nrow(r$Table), 2]
f <- c(identity = crit(fit(diag(3))), sapply(1:200, function(k) crit(fit(Random.Start(3)))))
cat(sprintf("identity start %.9f\nbest of 201 starts %.9f\n", f[1], min(f)))
