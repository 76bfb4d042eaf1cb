# mml_variance_ref.R: data of the end-to-end case of latent variances freed
# in VARIANCES, and the maxima of the program's marginal likelihood for
# them, found independently of the program, with the standard error of the
# variance from the Hessian of -log L.
#
# One dimension (items.dat: 1000 cases, eight Rasch items, trait SD 1.5):
#   P_j(1 | theta) = e / (1 + e), e = exp(theta + B_j), theta = sqrt(V) z,
# z on the default grid of 15 nodes on -4 .. 4 with the weights
# exp(-z^2 / 2) / 2.5066282749176025 * spacing; capped at 1 above e = 1000,
# every probability raised to 0.001. Parameters B_1..B_8 and V.
# Two dimensions (the data of the case of two correlated dimensions, items
# 1-6 on the first, 7-12 on the second, all slopes 1): the product grid of
# those nodes, trait d at sqrt(V_d) z_d, a point's weight the product
# weight times exp(-(z' R^-1 z - z' z) / 2) / sqrt(det R), R the
# correlation matrix of S = (V1, C; C, V2), scaled to sum to the sum of the
# product weights. Parameters B_1..B_12, V1, V2, C.
# Each maximum is found by optim (BFGS, then Nelder-Mead, then BFGS) from
# two starts, the better kept.
#
# Run from the repository root: Rscript tests/gen/mml_variance_ref.R
# Writes tests/e2e/mml_latent_variance/files/items.dat, the lines
# "mml_var1" and "mml_var2" of tests/data/estimation/mml_ref.txt and the
# estimates in tests/data/estimation/mml_var_par.txt.

h <- 8 / 14
nodes <- -4 + (0:14) * h
w <- exp(-nodes^2 / 2) / 2.5066282749176025 * h
w <- w / sum(w)  # the grid's weights sum to 1
prob1 <- function(eta) { e <- exp(eta); plogis(log(e)) }
fit <- function(nll, starts) {
  one <- function(s) {
    r <- optim(s, nll, method = "BFGS", control = list(maxit = 5000, reltol = 1e-15))
    r <- optim(r$par, nll, method = "Nelder-Mead", control = list(maxit = 40000, reltol = 1e-15))
    optim(r$par, nll, method = "BFGS", control = list(maxit = 5000, reltol = 1e-15))
  }
  rs <- lapply(starts, one)
  rs[[which.min(sapply(rs, function(r) r$value))]]
}

# One dimension.
set.seed(20261217)
N <- 1000; J <- 8
b <- seq(-1.5, 1.5, length.out = J)
theta <- rnorm(N, 0, 1.5)
y <- (matrix(runif(N * J), N) < plogis(outer(theta, b, "-"))) * 1L
writeLines(apply(y, 1, paste, collapse = ""), "tests/e2e/mml_latent_variance/files/items.dat")
nll1 <- function(par) {
  B <- par[1:J]; V <- par[J + 1]
  if (V <= 0) return(1e10)
  like <- matrix(1, N, 15)
  for (j in 1:J) {
    p <- prob1(sqrt(V) * nodes + B[j])
    like <- like * pmax(outer(y[, j], p) + outer(1 - y[, j], 1 - p), .Machine$double.xmin)
  }
  -sum(log(like %*% w))
}
r1 <- fit(nll1, list(c(qlogis(colMeans(y)), 1), c(qlogis(colMeans(y)) * 1.3, 3)))
se1 <- sqrt(diag(solve(optimHess(r1$par, nll1))))

# Two dimensions.
dim_of <- rep(1:2, each = 6)
y2 <- do.call(rbind, lapply(strsplit(readLines("tests/e2e/mml_correlated/files/items.dat"), ""),
                            as.integer))
grid <- as.matrix(expand.grid(t1 = nodes, t2 = nodes))
pw <- as.vector(outer(w, w))
nll2 <- function(par) {
  B <- par[1:12]; S <- matrix(c(par[13], par[15], par[15], par[14]), 2)
  if (par[13] <= 0 || par[14] <= 0 || det(S) <= 0) return(1e10)
  sd <- sqrt(par[13:14])
  R <- S / outer(sd, sd)
  q <- rowSums((grid %*% solve(R)) * grid) - rowSums(grid * grid)
  W <- pw * exp(-q / 2) / sqrt(det(R))
  W <- W * sum(pw) / sum(W)
  like <- matrix(1, nrow(y2), nrow(grid))
  for (j in 1:12) {
    p <- prob1(sd[dim_of[j]] * grid[, dim_of[j]] + B[j])
    like <- like * pmax(outer(y2[, j], p) + outer(1 - y2[, j], 1 - p), .Machine$double.xmin)
  }
  -sum(log(like %*% W))
}
B2 <- qlogis(colMeans(y2))
r2 <- fit(nll2, list(c(B2, 1, 1, 0.3), c(B2 * 1.3, 2, 2, 0.8)))

ref <- "tests/data/estimation/mml_ref.txt"
lines <- readLines(ref)
lines <- lines[!grepl("^mml_var[12] ", lines)]
lines <- c(lines, sprintf("mml_var1 %.6f", 2 * r1$value), sprintf("mml_var2 %.6f", 2 * r2$value))
writeLines(lines, ref)
writeLines(c("# one dimension: B_1..B_8, V, the s.e. of V; two dimensions: B_1..B_12, V1, V2, C",
             "# (tests/gen/mml_variance_ref.R)",
             sprintf("%.6f", c(r1$par, se1[J + 1], r2$par))), "tests/data/estimation/mml_var_par.txt")
cat(sprintf("mml_var1 %.6f V %.4f (s.e. %.4f)\nmml_var2 %.6f V1 %.4f V2 %.4f C %.4f\n",
            2 * r1$value, r1$par[J + 1], se1[J + 1], 2 * r2$value, r2$par[13], r2$par[14],
            r2$par[15]))
