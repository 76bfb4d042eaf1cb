# mml_free_variance_gradient_ref.R: data of the end-to-end case
# free_variance_gradient (two traits correlated 0.99, the second of
# variance 2.25) and the maximum of the program's marginal likelihood for
# them, found independently of the program.
#
# 2000 cases, 16 2PL items, items 1-8 on the first trait and 9-16 on the
# second. The model with free variances and covariance and the slopes of
# items 1 and 9 fixed at 1 is the model with unit variances, a free
# correlation r and every slope free (the same -2 log L): P_j(1 | z) =
# plogis(a_j z_d + B_j) on the product grid of 15 nodes on -4 .. 4, a
# point's weight exp(-z' R^-1 z / 2) normalised to sum 1 (the program's
# product weights times its correlation factor, scaled to their sum), each
# probability raised to the smallest normal double where it underflows.
# Maximised by optim's L-BFGS-B (analytic gradient in the items, a central
# difference in r, r within +-0.9999) from two starts, the better kept.
#
# Run from the repository root: Rscript tests/gen/mml_free_variance_gradient_ref.R
# Writes tests/e2e/free_variance_gradient/files/items.dat and the line
# "mml_var_r99" of tests/data/estimation/mml_ref.txt.
set.seed(4)
N <- 2000; J <- 16
S <- matrix(c(1, 0.99 * 1.5, 0.99 * 1.5, 2.25), 2)
th <- matrix(rnorm(N * 2), N) %*% chol(S)
a <- round(runif(J, 0.8, 1.6), 2); a[c(1, 9)] <- 1
b <- round(seq(-1.5, 1.5, length.out = 8), 2); b <- c(b, rev(b))
dim <- rep(1:2, each = 8)
y <- sapply(1:J, function(j) as.integer(runif(N) < plogis(a[j] * th[, dim[j]] + b[j])))
writeLines(apply(y, 1, paste, collapse = ""), "tests/e2e/free_variance_gradient/files/items.dat")

key <- apply(y, 1, paste, collapse = ""); tab <- table(key)
Y <- t(sapply(names(tab), function(s) as.integer(strsplit(s, "")[[1]]))); fp <- as.vector(tab)
nodes <- seq(-4, 4, length.out = 15)
Z <- as.matrix(expand.grid(nodes, nodes))
tiny <- .Machine$double.xmin
weights <- function(r) {
  Ri <- solve(matrix(c(1, r, r, 1), 2)); w <- exp(-0.5 * rowSums((Z %*% Ri) * Z)); w / sum(w)
}
parts <- function(p) {
  B <- p[1:J]; a <- p[J + 1:J]; r <- p[2 * J + 1]
  eta <- sapply(1:J, function(j) a[j] * Z[, dim[j]] + B[j])
  P <- plogis(eta)
  LL <- Y %*% t(log(pmax(P, tiny))) + (1 - Y) %*% t(log(pmax(plogis(-eta), tiny)))
  m <- apply(LL, 1, max); E <- exp(LL - m); w <- weights(r)
  list(P = P, E = E, w = w, L = drop(E %*% w), m = m)
}
m2ll <- function(p) { q <- parts(p); -2 * sum(fp * (q$m + log(q$L))) }
grad <- function(p) {
  q <- parts(p)
  post <- t(t(q$E) * q$w) / q$L * fp
  res <- t(post) %*% Y - colSums(post) * q$P
  e <- 1e-6; pp <- p; pm <- p; pp[2 * J + 1] <- p[2 * J + 1] + e; pm[2 * J + 1] <- p[2 * J + 1] - e
  c(-2 * colSums(res), -2 * sapply(1:J, function(j) sum(res[, j] * Z[, dim[j]])),
    (m2ll(pp) - m2ll(pm)) / (2 * e))
}
lo <- c(rep(-Inf, 2 * J), -0.9999); hi <- c(rep(Inf, 2 * J), 0.9999)
starts <- list(c(qlogis(colMeans(y)), rep(1, J), 0.9), c(1.2 * qlogis(colMeans(y)), rep(1.3, J), 0.95))
best <- NULL
for (s in starts) {
  r <- optim(s, m2ll, grad, method = "L-BFGS-B", lower = lo, upper = hi,
             control = list(maxit = 5000, factr = 1, pgtol = 0))
  r <- optim(r$par, m2ll, grad, method = "L-BFGS-B", lower = lo, upper = hi,
             control = list(maxit = 5000, factr = 1, pgtol = 0))
  cat(sprintf("start: -2 log L %.6f, r %.5f, largest gradient entry %.2e\n", r$value,
              r$par[2 * J + 1], max(abs(grad(r$par)))))
  if (is.null(best) || r$value < best$value) best <- r
}
ref <- "tests/data/estimation/mml_ref.txt"
lines <- readLines(ref)
lines <- c(lines[!grepl("^mml_var_r99 ", lines)], sprintf("mml_var_r99 %.6f", best$value))
writeLines(lines, ref)
