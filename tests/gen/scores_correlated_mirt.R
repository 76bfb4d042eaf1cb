# scores_correlated_mirt.R: data of 2PL items on correlated traits and
# mirt's fit and person scores of them on the program's grid, for the
# end-to-end case tests/e2e/scores_correlated.
#
# Three sets, each item on one trait (slopes U(1, 2.2), intercepts
# U(-1, 1), traits normal with unit variances):
#   pos  400 cases, items 1-5 on F1 and 6-10 on F2, correlation +0.6
#   neg  400 cases, the same layout, correlation -0.4
#   tri  300 cases, items 1-3 on F1, 4-6 on F2, 7-9 on F3, correlations
#        F2,F1 0.5, F3,F1 -0.3, F3,F2 0.2
# mirt fits each with the correlations free on the program's grid (Q nodes
# from -4 to 4 on every trait: 15, the default, for two traits and 11 for
# three, QUADRATURE=(4,11); customTheta inside technical=, the prior the
# normal density of the traits' covariance at the grid points) and scores
# the first 40 cases at its estimates by fscores on the same grid
# (quadpts = Q, theta_lim = c(-4, 4)): EAP with the posterior SDs, MAP with
# the standard errors of the posterior's curvature.
#
# Run from the repository root: Rscript tests/gen/scores_correlated_mirt.R
# Writes tests/e2e/scores_correlated/files/{pos,neg,tri}.dat and
# tests/data/diagnostics/scores_correlated_mirt.txt, whose lines are
#   SET fit M2LL R21 [R31 R32]        -2 log L and correlations at the maximum
#   SET EAP|MAP CASE T1 SE1 T2 SE2 [T3 SE3]
suppressMessages(library(mirt))

sets <- list(
  pos = list(N = 400, dims = rep(1:2, each = 5), R = matrix(c(1, 0.6, 0.6, 1), 2), Q = 15, seed = 61),
  neg = list(N = 400, dims = rep(1:2, each = 5), R = matrix(c(1, -0.4, -0.4, 1), 2), Q = 15, seed = 62),
  tri = list(N = 300, dims = rep(1:3, each = 3),
             R = matrix(c(1, 0.5, -0.3, 0.5, 1, 0.2, -0.3, 0.2, 1), 3), Q = 11, seed = 63))
scored <- 40
f6 <- function(v) sprintf("%.6f", v)
out <- sprintf("# mirt %s, tests/gen/scores_correlated_mirt.R", packageVersion("mirt"))

for (name in names(sets)) {
  s <- sets[[name]]
  set.seed(s$seed)
  J <- length(s$dims); D <- max(s$dims)
  a <- runif(J, 1, 2.2); d <- runif(J, -1, 1)
  theta <- matrix(rnorm(s$N * D), s$N) %*% chol(s$R)
  y <- sapply(1:J, function(j) as.integer(runif(s$N) < plogis(a[j] * theta[, s$dims[j]] + d[j])))
  colnames(y) <- paste0("ITEM", 1:J)
  writeLines(apply(y, 1, paste, collapse = ""), sprintf("tests/e2e/scores_correlated/files/%s.dat", name))

  spec <- paste(sapply(1:D, function(k) sprintf("F%d = %s", k, paste(which(s$dims == k), collapse = ","))),
                collapse = "\n")
  covs <- combn(D, 2, function(p) sprintf("F%d*F%d", p[1], p[2]))
  model <- mirt.model(paste0(spec, "\nCOV = ", paste(covs, collapse = ", ")))
  grid <- as.matrix(expand.grid(rep(list(seq(-4, 4, length.out = s$Q)), D)))
  fit <- mirt(as.data.frame(y), model, itemtype = "2PL", verbose = FALSE, TOL = 1e-8,
              technical = list(customTheta = grid, NCYCLES = 20000))
  cv <- coef(fit, simplify = TRUE)$cov
  r <- cv[lower.tri(cv)] / sqrt(outer(diag(cv), diag(cv))[lower.tri(cv)])
  out <- c(out, paste(name, "fit", f6(-2 * extract.mirt(fit, "logLik")), paste(f6(r), collapse = " ")))
  for (method in c("EAP", "MAP")) {
    sc <- fscores(fit, method = method, full.scores.SE = TRUE, quadpts = s$Q, theta_lim = c(-4, 4))
    for (i in 1:scored) {
      cells <- as.vector(rbind(sc[i, 1:D], sc[i, D + 1:D]))
      out <- c(out, paste(name, method, i, paste(f6(cells), collapse = " ")))
    }
  }
}
writeLines(out, "tests/data/diagnostics/scores_correlated_mirt.txt")
