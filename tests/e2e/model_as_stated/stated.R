# The stated model's -2 log L of a rating scale run of two traits, in base R
# from the documented formula P(k) proportional to exp(k (theta - S_1) - B(k)),
# each item on the trait its factor list names, at the run's saved estimates
# on the run's grid (15 nodes from -4 to 4 per trait, the traits' listed
# variances and covariance); and its numerical gradient by the thresholds and
# the locations there. Prints "m2ll <value>" and "grad <largest |entry|>".
args <- commandArgs(TRUE)
X <- as.matrix(read.fwf(args[1], widths = rep(1, 6)))
fac <- c(1, 1, 1, 2, 2, 2)
p <- readLines(args[2])
it <- read.table(text = p[4:9])
B <- as.numeric(it[1, 3:6])
S <- it[, 9]
lst <- readLines(args[3])
i <- grep("FACTOR VARIANCE/COVARIANCE", lst)[1]
rows <- grep("^ +F[12] +[-0-9.]", lst[(i + 2):(i + 6)], value = TRUE)
v1 <- as.numeric(strsplit(trimws(rows[1]), " +")[[1]][2])
row2 <- as.numeric(strsplit(trimws(rows[2]), " +")[[1]][2:3])
Sigma <- matrix(c(v1, row2[1], row2[1], row2[2]), 2)
nodes <- seq(-4, 4, length.out = 15)
g <- as.matrix(expand.grid(nodes, nodes))
R <- cov2cor(Sigma)
W <- exp(-0.5 * rowSums((g %*% solve(R)) * g))
W <- W / sum(W)
th <- g %*% diag(sqrt(diag(Sigma)))
m2ll <- function(B, S) {
  lp <- matrix(0, nrow(X), nrow(g))
  for (j in 1:6) {
    t <- th[, fac[j]]
    eta <- cbind(0, sapply(1:4, function(k) k * (t - S[j]) - B[k]))
    P <- exp(eta) / rowSums(exp(eta))
    lp <- lp + log(t(P[, X[, j] + 1]))
  }
  mx <- apply(lp, 1, max)
  -2 * sum(mx + log(exp(lp - mx) %*% W))
}
f0 <- m2ll(B, S)
h <- 1e-4
grad <- c(sapply(1:3, function(k) {
  up <- B; dn <- B; up[k] <- up[k] + h; dn[k] <- dn[k] - h
  (m2ll(up, S) - m2ll(dn, S)) / (2 * h)
}), sapply(1:6, function(j) {
  up <- S; dn <- S; up[j] <- up[j] + h; dn[j] <- dn[j] - h
  (m2ll(B, up) - m2ll(B, dn)) / (2 * h)
}))
cat(sprintf("m2ll %.3f\ngrad %.4f\n", f0, max(abs(grad))))
