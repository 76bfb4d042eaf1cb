# em_tied_thresholds_data.R: the graded items of the EM cell graded_tied
# (src/main/em_accel_run_test.cpp): 600 cases, 6 items of 4 categories
# (coded 1-4) whose three thresholds lie 0.02 apart, so that the middle
# categories are all but empty and the estimated thresholds rest on their
# bound 0.01 apart; the trait standard normal, slopes uniform on 0.8-2.2,
# locations normal with SD 0.8.
# Run from the repository root:
#   Rscript tests/gen/em_tied_thresholds_data.R > tests/e2e/mml_graded_em/files/tied.dat
set.seed(14)
n <- 600; J <- 6; gap <- 0.02
th <- rnorm(n)
al <- runif(J, 0.8, 2.2); loc <- rnorm(J, 0, 0.8)
out <- matrix(0L, n, J)
for (j in 1:J) {
  b <- loc[j] + c(-gap, 0, gap)
  P <- sapply(b, function(bk) plogis(al[j] * (th - bk)))  # P(Y >= k + 1)
  u <- runif(n)
  out[, j] <- 1L + (u < P[, 1]) + (u < P[, 2]) + (u < P[, 3])
}
writeLines(apply(out, 1, paste, collapse = ""))
