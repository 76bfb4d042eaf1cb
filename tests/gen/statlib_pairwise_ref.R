# Pairwise correlations of the statistics library's covariance routine
# (src/statlib/covariance_test.cpp) against R's
# cor(x, use = "pairwise.complete.obs"): each element from the cases where
# both variables are present, its means and standard deviations included.
#   same     X and Y equal (alternating -1 and 1) on cases 1-20; cases
#            21-50 hold X = 0 and Y missing: r(X, Y) = 1
#   random   three normal variables of 50 cases, 20 % of the values missing
#            at random
#   extreme  X holds 1e308 and -1e308 beside 1 to 4 (its squares overflow a
#            double), Y 1 to 6, Z values of order 1e-200 (its squares
#            underflow), one missing
# Output lines: "value set case variable x" (NA for a missing value) and
# "cor set i j r" for j <= i.
# Run from the repository root:  Rscript tests/gen/statlib_pairwise_ref.R
set.seed(20261214)
sets <- list()
sets$same <- cbind(X = c(rep(c(-1, 1), 10), rep(0, 30)), Y = c(rep(c(-1, 1), 10), rep(NA, 30)))
r <- matrix(round(rnorm(150), 6), 50, 3)
r[, 2] <- round(r[, 2] + 0.6 * r[, 1], 6)
r[, 3] <- round(r[, 3] - 0.4 * r[, 2], 6)
r[sample(150, 30)] <- NA
colnames(r) <- c("A", "B", "C")
sets$random <- r
sets$extreme <- cbind(X = c(1e308, -1e308, 1, 2, 3, 4), Y = 1:6,
                      Z = c(1e-200, 2e-200, 4e-200, 3e-200, NA, 5e-200))
out <- file("tests/data/statlib/pairwise_ref.txt", "w")
writeLines("# R's pairwise correlations (tests/gen/statlib_pairwise_ref.R)", out)
for (set in names(sets)) {
  x <- sets[[set]]
  for (k in seq_len(nrow(x))) for (v in seq_len(ncol(x)))
    writeLines(paste("value", set, k, v, if (is.na(x[k, v])) "NA" else sprintf("%.17g", x[k, v])), out)
  R <- cor(x, use = "pairwise.complete.obs")
  stopifnot(all(is.finite(R)), all(abs(R) <= 1))
  for (i in seq_len(ncol(x))) for (j in seq_len(i))
    writeLines(paste("cor", set, i, j, sprintf("%.17g", R[i, j])), out)
}
close(out)
