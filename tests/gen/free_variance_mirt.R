# free_variance_mirt.R: a rating scale model with the trait's variance V
# free, as the program integrates it (the grid's nodes scaled by sqrt(V),
# their weights kept) and as mirt does (the nodes kept, their weights the
# density of N(0, V)): two discrete models whose maxima differ the more, the
# farther V lies from 1 (tests/e2e/free_variance_mirt, docs/model-file.md).
#
# From the repository root:  Rscript tests/gen/free_variance_mirt.R
# Writes tests/e2e/free_variance_mirt/files/swmd.dat (mokken's SWMD, its
# seven items coded 1-5, 651 cases) and
# tests/data/estimation/free_variance_mirt.txt, per set
#   SET M2LL_SCALED V_SCALED M2LL_MIRT V_MIRT
# SET cav: tests/e2e/em_shared_parameters/files/cav.dat (mokken's cavalini,
# eight items coded 0-3, 828 cases); swmd. The model: P(k) proportional to
# exp(k (theta - S_j) - B(k)), B(0) = B(K-1) = 0, on the program's grid (15
# nodes z on -4 .. 4, weights the normal density at each normalised to sum
# 1). SCALED: theta = sqrt(V) z, the maximum by R's optim (BFGS, checked
# from two starts); MIRT: mirt's "rsm" with its latent variance free on
# customTheta, which weights the nodes by the N(0, V) density.
suppressMessages({
  library(mirt)
  library(mokken)
})
data(SWMD, package = "mokken")
swmd <- as.matrix(SWMD[, -1])
stopifnot(all(swmd %in% 1:5))
writeLines(apply(swmd, 1, paste, collapse = ""), "tests/e2e/free_variance_mirt/files/swmd.dat")
read <- function(f) do.call(rbind, lapply(strsplit(readLines(f), ""), as.integer))
sets <- list(cav = read("tests/e2e/em_shared_parameters/files/cav.dat"), swmd = swmd - 1L)
z <- seq(-4, 4, length.out = 15)
w <- dnorm(z) / sum(dnorm(z))

# -2 log L with the nodes scaled: p = (B(1) .. B(K-2), S_1 .. S_J, log V).
scaled <- function(p, y) {
  K <- max(y) + 1
  J <- ncol(y)
  B <- c(0, p[seq_len(K - 2)], 0)
  S <- p[K - 2 + seq_len(J)]
  theta <- sqrt(exp(p[length(p)])) * z
  logL <- matrix(0, nrow(y), length(z))
  for (j in 1:J) {
    eta <- outer(0:(K - 1), theta - S[j]) - B
    P <- exp(eta - rep(apply(eta, 2, max), each = K))
    P <- P / rep(colSums(P), each = K)
    logL <- logL + log(P[y[, j] + 1, , drop = FALSE])
  }
  m <- apply(logL, 1, max)
  -2 * sum(m + log(exp(logL - m) %*% w))
}
out <- sprintf("# mirt %s, mokken %s (tests/gen/free_variance_mirt.R)", packageVersion("mirt"),
               packageVersion("mokken"))
for (set in names(sets)) {
  y <- sets[[set]]
  K <- max(y) + 1
  best <- NULL
  for (start in list(c(rep(0, K - 2), rep(0, ncol(y)), 0), c(seq(-1, 1, length.out = K - 2), colMeans(y) - 1, log(2)))) {
    o <- optim(start, scaled, y = y, method = "BFGS", control = list(maxit = 2000, reltol = 1e-14))
    if (is.null(best) || o$value < best$value) best <- o
  }
  colnames(y) <- paste0("ITEM", seq_len(ncol(y)))
  m <- mirt(y, 1, "rsm", technical = list(customTheta = matrix(z), NCYCLES = 5000), TOL = 1e-9,
            verbose = FALSE)
  V <- coef(m, simplify = TRUE)$cov[1, 1]
  out <- c(out, sprintf("%s %.6f %.6f %.6f %.6f", set, best$value, exp(best$par[length(best$par)]),
                        -2 * extract.mirt(m, "logLik"), V))
}
writeLines(out, "tests/data/estimation/free_variance_mirt.txt")
