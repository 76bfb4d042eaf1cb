# Reference figures of a sequence of imputations that build on one working
# copy of the missing-data fixture (tests/data/statlib/missing.csv, written
# by statlib_missing.R): y (1e35 where missing), x1 (missing code -99), x2,
# g, z (missing in every case of group 3).
#   1. mean imputation of z;
#   2. regression imputation of y on x2 and z (z as step 1 filled it), 3
#      drawings, seed 2024;
#   3. EM imputation of y, x1, x2, z (as steps 1 and 2 left them): only x1's
#      coded cell is missing then.
# Output: working_copy_ref.txt, lines "<step> <column> <case> <value>", the
# whole numeric columns of the copy after each step (columns and cases from
# 1; missing cells as 1e35, x1's code as -99).
# Run from the repository root:  Rscript tests/gen/statlib_working_copy.R
folder <- "tests/data/statlib"
M <- 1e35
d <- read.csv(file.path(folder, "missing.csv"))
copy <- d
out <- character()
dump <- function(step) {
  for (v in seq_along(copy))
    for (t in seq_len(nrow(copy)))
      out <<- c(out, sprintf("%s %d %d %.17g", step, v, t, copy[t, v]))
}

# 1. z's missing cells get the mean of its present values.
z <- copy$z
z[z == M] <- mean(z[z != M])
copy$z <- z
dump("mean")

# 2. Regression of y on x2 and z over the cases where all three are present;
# each missing y gets its prediction less the mean of 3 residuals
# (prediction - y) drawn from the fitted cases by the library's generator
# (statlib_generator.R), one stream from seed 2024.
fitted <- copy$y != M & copy$x2 != M & copy$z != M
b <- coef(lm(y ~ x2 + z, data = copy[fitted, ]))
pred <- b[1] + b[2] * copy$x2 + b[3] * copy$z
pool <- pred[fitted] - copy$y[fitted]
source("tests/gen/statlib_generator.R")
seedState(2024)
for (t in which(copy$y == M)) copy$y[t] <- pred[t] - meanOfDraws(3, pool)
dump("regression")

# 3. EM over y, x1, x2, z: start from the available-case means and the
# covariance of the mean-filled data (divisor u - 1); E-step with
# conditional means and residual covariances; M-step with divisor u; stop
# when no mean and no covariance element changed by more than 1e-10
# relative (floor 1), at most 1000 iterations; the cells get the conditional
# means of the last E-step.
X <- as.matrix(copy[c("y", "x1", "x2", "z")])
X[X[, "x1"] == -99, "x1"] <- NA
u <- nrow(X); p <- ncol(X)
mu <- colMeans(X, na.rm = TRUE)
F <- X
for (v in 1:p) F[is.na(F[, v]), v] <- mu[v]
Sg <- crossprod(sweep(F, 2, mu)) / (u - 1)
for (it in 1:1000) {
  T1 <- numeric(p); T2 <- matrix(0, p, p); imp <- F
  for (r in 1:u) {
    x <- X[r, ]; mm <- is.na(x); o <- !mm
    zz <- x; C <- matrix(0, p, p)
    if (any(mm)) {
      B <- Sg[mm, o, drop = FALSE] %*% solve(Sg[o, o, drop = FALSE])
      zz[mm] <- mu[mm] + B %*% (x[o] - mu[o])
      C[mm, mm] <- Sg[mm, mm, drop = FALSE] - B %*% Sg[o, mm, drop = FALSE]
    }
    imp[r, ] <- zz
    T1 <- T1 + zz; T2 <- T2 + zz %o% zz + C
  }
  mu2 <- T1 / u; S2 <- T2 / u - mu2 %o% mu2
  low <- lower.tri(S2, diag = TRUE)
  change <- c(abs(mu2 - mu) / pmax(abs(mu), 1), abs(S2 - Sg)[low] / pmax(abs(Sg[low]), 1))
  mu <- mu2; Sg <- S2
  if (all(change <= 1e-10)) break
}
copy$x1[is.na(X[, "x1"])] <- imp[is.na(X[, "x1"]), "x1"]
dump("em")
writeLines(out, file.path(folder, "working_copy_ref.txt"))
