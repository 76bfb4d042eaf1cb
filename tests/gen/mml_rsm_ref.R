# mml_rsm_ref.R: the maximum of the program's marginal likelihood of the
# rating scale model for the polytomous data of the end-to-end case
# estimate_notes (five items of three categories), found independently of
# the program, with the standard errors from the Hessian of -log L there.
#
#   P_j(k | theta) = exp(k (theta - S_j) - B_k) / sum_m exp(m (theta - S_j) - B_m),
# k = 0 .. 2, B_0 = 0 and the last threshold B_2 fixed at 0 (the thresholds
# are shared by the items); every probability raised to 0.001 when below
# it; the default grid of 15 nodes on -4 .. 4 with the weights
# exp(-node^2 / 2) / 2.5066282749176025 * spacing. The maximum is found by
# optim (BFGS, then Nelder-Mead, then BFGS) from two starts, the better kept.
#
# Run from the repository root: Rscript tests/gen/mml_rsm_ref.R
# Writes the line "mml_rsm" of tests/data/estimation/mml_ref.txt and the
# estimates and standard errors in tests/data/estimation/mml_rsm_par.txt.

h <- 8 / 14
nodes <- -4 + (0:14) * h
w <- exp(-nodes^2 / 2) / 2.5066282749176025 * h
w <- w / sum(w)  # the grid's weights sum to 1
y <- do.call(rbind, lapply(strsplit(readLines("tests/e2e/estimate_notes/files/poly.dat"), ""),
                           as.integer)) - 1L
J <- ncol(y)

# par: B_1, S_1 .. S_J.
nll <- function(par) {
  B <- c(0, par[1], 0); S <- par[1 + 1:J]
  like <- matrix(1, nrow(y), length(nodes))
  for (j in 1:J) {
    eta <- sapply(0:2, function(k) k * (nodes - S[j]) - B[k + 1])  # nodes x categories
    P <- pmax(exp(eta) / rowSums(exp(eta)), .Machine$double.xmin)
    like <- like * t(P[, y[, j] + 1])
  }
  -sum(log(like %*% w))
}
fit <- function(start) {
  r <- optim(start, nll, method = "BFGS", control = list(maxit = 5000, reltol = 1e-15))
  r <- optim(r$par, nll, method = "Nelder-Mead", control = list(maxit = 20000, reltol = 1e-15))
  optim(r$par, nll, method = "BFGS", control = list(maxit = 5000, reltol = 1e-15))
}
r1 <- fit(c(-0.5, rep(0, J)))
r2 <- fit(c(0.5, rep(0.5, J)))
r <- if (r1$value <= r2$value) r1 else r2
se <- sqrt(diag(solve(optimHess(r$par, nll))))

ref <- "tests/data/estimation/mml_ref.txt"
lines <- readLines(ref)
lines <- c(lines[!grepl("^mml_rsm ", lines)], sprintf("mml_rsm %.6f", 2 * r$value))
writeLines(lines, ref)
writeLines(c("# B_1, S_1..S_5 at the maximum, then their standard errors (tests/gen/mml_rsm_ref.R)",
             sprintf("%.6f", c(r$par, se))), "tests/data/estimation/mml_rsm_par.txt")
cat(sprintf("mml_rsm %.6f  (starts %.6f %.6f)\n", 2 * r$value, 2 * r1$value, 2 * r2$value))
print(round(rbind(r$par, se), 4))
