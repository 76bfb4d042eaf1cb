# em_sweeps_fine_grid_ref.R: the maxima of the fine-grid rows of the end-to-end
# case em_sweeps, found by base R on the program's grid, independently of
# the program.
#
# A set is named set:range:points (QUADRATURE=(range,points)); mr99 is r99
# with the responses to items 7-12 reversed (the same model with the second
# trait's sign turned: its correlation near -1). As tests/gen/em_sweeps_ref.R
# (2PL, items 1-6 on the first trait and 7-12 on the second, P =
# plogis(a theta_d + c), r = 0.999 tanh(z), BFGS from the same four starts,
# run twice), on the product of two grids of `points` nodes on -range ..
# range, each point weighted by exp(-x' R^-1 x / 2), the weights summing
# to 1. With every item on one trait a pattern's likelihood at a
# point is the product of its two halves' likelihoods at the point's two
# nodes, so L = sum_ij A(i) W(i, j) B(j): one product by the weight matrix
# per pattern instead of the items' terms at every point.
# Run from the repository root: Rscript tests/gen/em_sweeps_fine_grid_ref.R [set...]
args <- commandArgs(TRUE)
sets <- if (length(args)) args else c("r99:6:61", "r99:6:121", "mr99:5:51")
tiny <- 2.2250738585072014e-308
J <- 12
for (spec in sets) {
  part <- strsplit(spec, ":")[[1]]
  s <- part[1]
  nodes <- seq(-as.numeric(part[2]), as.numeric(part[2]), length.out = as.integer(part[3]))
  G <- as.matrix(expand.grid(t1 = nodes, t2 = nodes))
  mirror <- s == "mr99"
  x <- readLines(file.path("tests/e2e/em_sweeps/files", paste0(if (mirror) "r99" else s, ".dat")))
  Y <- do.call(rbind, lapply(strsplit(x, ""), as.integer))
  if (mirror) Y[, 7:12] <- 1L - Y[, 7:12]
  key <- apply(Y, 1, paste, collapse = "")
  tab <- table(key)
  P <- do.call(rbind, lapply(strsplit(names(tab), ""), as.integer))
  f <- as.numeric(tab)
  half <- function(items, a, cc) {
    ll <- matrix(0, nrow(P), length(nodes))
    for (j in items) {
      s1 <- plogis(a[j] * nodes + cc[j])
      pr <- pmax(pmin(cbind(1 - s1, s1), 1 - tiny), tiny)
      for (k in 0:1) ll <- ll + outer(P[, j] == k, log(pr[, k + 1]))
    }
    exp(ll)
  }
  m2ll <- function(p) {
    a <- p[1:J]
    cc <- p[J + 1:J]
    r <- 0.999 * tanh(p[2 * J + 1])
    Ri <- solve(matrix(c(1, r, r, 1), 2))
    w <- exp(-0.5 * rowSums((G %*% Ri) * G))
    W <- matrix(w / sum(w), length(nodes))  # W[i, j]: first trait's node i, second's j
    L <- rowSums((half(1:6, a, cc) %*% W) * half(7:12, a, cc))
    -2 * sum(f * log(pmax(L, tiny)))
  }
  c0 <- qlogis(colMeans(Y))
  sg <- sign(cor(rowSums(Y[, 1:6]), rowSums(Y[, 7:12])))
  best <- Inf
  for (r0 in c(0.5, -0.5, 0.9 * sg, 0.96 * sg)) {
    o <- optim(c(rep(1, J), c0, atanh(r0 / 0.999)), m2ll, method = "BFGS",
               control = list(maxit = 3000, reltol = 1e-14))
    o <- optim(o$par, m2ll, method = "BFGS", control = list(maxit = 3000, reltol = 1e-14))
    if (o$value < best) { best <- o$value; rb <- 0.999 * tanh(o$par[length(o$par)]) }
  }
  cat(sprintf("%s %.3f %.3f\n", spec, best, rb))
}
