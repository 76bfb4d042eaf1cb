# Reference figures of the statistics library's EM estimates on the EM
# fixture (tests/data/statlib/em.csv, written here too): 4 variables, 40
# cases, missing cells (1e35) in 6 patterns besides the complete cases, and
# case 40 missing everywhere (not used).
# The EM here is written independently of the library: start from the
# available-case means and the covariance of the mean-filled data (divisor
# u - 1); E-step with conditional means and residual covariances; M-step
# with divisor u; stop when no mean and no covariance element changed by
# more than 1e-10 relative (floor 1), at most 1000 iterations.
# Output: em_ref.txt, lines "<what> <i> <j> <value>":
#   pairmean i - / paircount i j / paircov i j   before the iterations; paircov
#                                                is cov(use = "pairwise")
#   iterations - - k
#   mean i - / cov i j                           the estimates
#   imputed case(0-based) var value              conditional means under the
#                                                estimates before the last M-step
#   mlmean i - / mlcov i j                       run to 1e-12 (maximum likelihood)
#   lavaan - - largest difference of lavaan::lavCor(missing = "ml") from mlcov
# Run from the repository root:  Rscript tests/gen/statlib_missing_em.R
suppressPackageStartupMessages(library(mvtnorm))
folder <- "tests/data/statlib"
set.seed(5055)
M <- 1e35
n <- 40
S <- matrix(c(4, 1.5, 1, 0.5, 1.5, 3, 0.8, 0.4, 1, 0.8, 2, 0.3, 0.5, 0.4, 0.3, 1), 4)
X <- round(rmvnorm(n, c(10, 5, 3, 0), S), 2)
miss <- rbind(c(2, 1), c(3, 2), c(5, 1), c(5, 2), c(8, 3), c(11, 4), c(12, 4), c(14, 1),
              c(14, 3), c(17, 2), c(17, 4), c(21, 4), c(23, 1), c(23, 2), c(23, 3),
              c(27, 2), c(30, 3), c(33, 1))
X[miss] <- NA
X[40, ] <- NA
d <- as.data.frame(X)
names(d) <- c("a", "b", "c", "e")
out <- d
out[is.na(out)] <- M
write.csv(out, file.path(folder, "em.csv"), row.names = FALSE, quote = FALSE)

X <- X[rowSums(!is.na(X)) > 0, ]
u <- nrow(X); p <- ncol(X)
lines <- character()
add <- function(...) lines <<- c(lines, sprintf(...))

# Available-case means and pair counts (both independent of the case order).
mu0 <- colMeans(X, na.rm = TRUE)
N0 <- crossprod(!is.na(X))
for (i in 1:p) add("pairmean %d - %.17g", i - 1, mu0[i])
for (i in 1:p) for (j in 1:i) add("paircount %d %d %d", i - 1, j - 1, N0[i, j])
# The pairwise-present covariances: each pair over the cases in which both
# are present, about those cases' means (R's cov(use = "pairwise")).
C <- cov(X, use = "pairwise.complete.obs")
for (i in 1:p) for (j in 1:i) add("paircov %d %d %.17g", i - 1, j - 1, C[i, j])

em <- function(tol, maxit) {
  mu <- colMeans(X, na.rm = TRUE)
  F <- X
  for (v in 1:p) F[is.na(F[, v]), v] <- mu[v]
  Sg <- crossprod(sweep(F, 2, mu)) / (u - 1)
  it <- 0
  repeat {
    it <- it + 1
    T1 <- numeric(p); T2 <- matrix(0, p, p); imp <- F
    for (r in 1:u) {
      x <- X[r, ]; mm <- is.na(x); o <- !mm
      z <- x; C <- matrix(0, p, p)
      if (any(mm)) {
        B <- Sg[mm, o, drop = FALSE] %*% solve(Sg[o, o, drop = FALSE])
        z[mm] <- mu[mm] + B %*% (x[o] - mu[o])
        C[mm, mm] <- Sg[mm, mm, drop = FALSE] - B %*% Sg[o, mm, drop = FALSE]
      }
      imp[r, ] <- z
      T1 <- T1 + z; T2 <- T2 + z %o% z + C
    }
    mu2 <- T1 / u; S2 <- T2 / u - mu2 %o% mu2
    low <- lower.tri(S2, diag = TRUE)
    change <- c(abs(mu2 - mu) / pmax(abs(mu), 1), abs(S2 - Sg)[low] / pmax(abs(Sg[low]), 1))
    mu <- mu2; Sg <- S2
    if (all(change <= tol) || it == maxit) break
  }
  list(mu = mu, S = Sg, it = it, imp = imp)
}
r <- em(1e-10, 1000)
add("iterations - - %d", r$it)
for (i in 1:p) add("mean %d - %.17g", i - 1, r$mu[i])
for (i in 1:p) for (j in 1:i) add("cov %d %d %.17g", i - 1, j - 1, r$S[i, j])
for (k in 1:u) for (v in 1:p) if (is.na(X[k, v]))
  add("imputed %d %d %.17g", k - 1, v - 1, r$imp[k, v])
ml <- em(1e-12, 10000)
for (i in 1:p) add("mlmean %d - %.17g", i - 1, ml$mu[i])
for (i in 1:p) for (j in 1:i) add("mlcov %d %d %.17g", i - 1, j - 1, ml$S[i, j])
# (lavaan's figure is kept from the stored table where lavaan is not installed:
# the maximum does not depend on the stopping rule of the run above)
if (requireNamespace("lavaan", quietly = TRUE)) {
  lav <- lavaan::lavCor(as.data.frame(X), missing = "ml", output = "cov")
  add("lavaan - - %.17g", max(abs(lav * u / u - ml$S)))
} else {
  old <- readLines(file.path(folder, "em_ref.txt"))
  lines <- c(lines, grep("^lavaan ", old, value = TRUE))
}
writeLines(lines, file.path(folder, "em_ref.txt"))
