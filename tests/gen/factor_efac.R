# Reference table for the EFAC iteration (tests/data/factor/efac_ref.txt):
# an independent base-R replication of the alternating least squares from
# a correlation matrix R and fixed start values w (Cholesky factor of R,
# projected gradient step on T with step halving, structured least-squares
# B, sign fixing, convergence on the mean change of T and the relative
# change of the criterion).
# Run: Rscript tests/gen/factor_efac.R  (from the repository root)
efac_r <- function(R, w, nf) {
  n <- nrow(R); m <- n + nf
  L <- t(chol(R))
  T <- matrix(0, m, n); for (i in 1:n) T[i, i] <- 1
  B <- matrix(0, n, m)
  B[, 1:nf] <- L[, 1:nf]
  for (j in 1:nf) B[j, j] <- sqrt(1 - min(w[j], 0.99))
  for (i in 1:n) B[i, nf + i] <- sqrt(1 - min(sum(B[i, 1:nf]^2), 1))
  E <- B - L %*% t(T); f0 <- 0.5 * sum(E^2)
  ierr <- -1; it <- 0; f <- f0
  for (it in 1:1000) {
    D <- t(E) %*% L
    alpha <- 1
    repeat {
      s <- svd(T + alpha * D)
      TN <- s$u %*% t(s$v)
      res <- B - L %*% t(TN); f1 <- 0.5 * sum(res^2)
      if (alpha == 1) conv1 <- mean(abs(TN - T)) <= 0.001
      if (f1 <= f0 || alpha <= 0.1) break
      alpha <- alpha / 2
    }
    T <- TN; E <- res
    LT <- B - E
    BN <- matrix(0, n, m)
    for (k in 1:nf) BN[k:n, k] <- LT[k:n, k]
    for (i in 1:n) BN[i, nf + i] <- LT[i, nf + i]
    for (k in 1:m) {
      big <- which.max(abs(BN[, k]))
      if (BN[big, k] < 0) { BN[, k] <- -BN[, k]; T[k, ] <- -T[k, ] }
    }
    B <- BN; E <- B - L %*% t(T); f <- 0.5 * sum(E^2)
    # a change below rounding noise counts as none (an exact fit, F = N)
    noise <- 100 * length(B) * .Machine$double.eps^2
    if (conv1 && abs(f - f0) <= 0.0001 * f0 + noise) { ierr <- 0; break }
    f0 <- f
  }
  list(B = B, iter = it, f = f, ierr = ierr)
}
rec <- function(con, key, x) {
  x <- as.matrix(x)
  cat(key, nrow(x), ncol(x), formatC(as.vector(x), digits = 17, format = "g"), "\n", file = con)
}
six <- matrix(c(1, .62, .55, .41, .38, .30,
                .62, 1, .58, .44, .35, .28,
                .55, .58, 1, .40, .33, .31,
                .41, .44, .40, 1, .52, .47,
                .38, .35, .33, .52, 1, .50,
                .30, .28, .31, .47, .50, 1), 6)
four <- matrix(c(1, .5, .4, .3, .5, 1, .45, .35, .4, .45, 1, .25, .3, .35, .25, 1), 4)
cases <- list(
  harman = list(R = datasets::Harman74.cor$cov, nf = 4),
  six = list(R = six, nf = 2),
  four = list(R = four, nf = 2))
con <- file("tests/data/factor/efac_ref.txt", "w")
for (nm in names(cases)) {
  R <- unname(cases[[nm]]$R); nf <- cases[[nm]]$nf; n <- nrow(R)
  w <- round(1 - 1 / diag(solve(R)), 3)  # fixed start values
  out <- efac_r(R, w, nf)
  rec(con, paste0(nm, ".R"), R)
  rec(con, paste0(nm, ".w"), w)
  rec(con, paste0(nm, ".nf"), nf)
  rec(con, paste0(nm, ".B"), out$B)
  rec(con, paste0(nm, ".iter"), out$iter)
  rec(con, paste0(nm, ".f"), out$f)
  rec(con, paste0(nm, ".ierr"), out$ierr)
}
close(con)
