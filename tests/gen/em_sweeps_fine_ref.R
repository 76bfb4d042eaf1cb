# em_sweeps_fine_ref.R: the maxima of the likelihood itself (not of the
# program's 15-node grid) for the adaptive rows of the end-to-end case
# em_sweeps, found by base R independently of the program.
#
# The model is that of em_sweeps_ref.R (two traits, items 1-6 on the first
# and 7-12 on the second, 2PL or graded of three categories, bivariate
# normal traits of correlation r = 0.999 tanh(z)); the integral is taken on
# a fine product grid of 61 x 61 nodes on -6 .. 6 (spacing 0.2, a fifth of
# the smallest latent standard deviation sqrt(1 - r^2) of these sets or
# less), each point weighted by exp(-x' R^-1 x / 2), the weights summing
# to 1. The search: BFGS (numerical gradient) on the program's 15-node grid
# from the four starts of em_sweeps_ref.R, then BFGS on the fine grid from
# the best two of those end points, run twice; the best -2 log L on the fine
# grid is printed with its r, and also the same likelihood on a grid of
# 121 x 121 nodes on -6 .. 6 at that point (the integration's accuracy).
# Run from the repository root: Rscript tests/gen/em_sweeps_fine_ref.R [set...]
args <- commandArgs(TRUE)
sets <- if (length(args)) args else c("a60", "a95", "g70")
grid_of <- function(n, lim) as.matrix(expand.grid(t1 = seq(-lim, lim, length.out = n),
                                                  t2 = seq(-lim, lim, length.out = n)))
coarse <- grid_of(15, 4)
fine <- grid_of(61, 6)
finer <- grid_of(121, 6)
tiny <- 2.2250738585072014e-308
dim <- c(rep(1, 6), rep(2, 6))
J <- 12
for (s in sets) {
  x <- readLines(file.path("tests/e2e/em_sweeps/files", paste0(s, ".dat")))
  Y <- do.call(rbind, lapply(strsplit(x, ""), as.integer))
  key <- apply(Y, 1, paste, collapse = "")
  tab <- table(key)
  P <- do.call(rbind, lapply(strsplit(names(tab), ""), as.integer))
  f <- as.numeric(tab)
  graded <- max(Y) == 2
  K <- if (graded) 2 else 1  # intercepts per item
  # The patterns' indicators of every item's categories, so that the log
  # likelihood of every pattern at every point is one matrix product.
  IND <- do.call(cbind, lapply(1:J, function(j) sapply(0:K, function(k) as.numeric(P[, j] == k))))
  m2ll <- function(p, G) {
    a <- p[1:J]
    r <- 0.999 * tanh(p[length(p)])
    Ri <- solve(matrix(c(1, r, r, 1), 2))
    w <- exp(-0.5 * rowSums((G %*% Ri) * G))
    w <- w / sum(w)
    LP <- do.call(rbind, lapply(1:J, function(j) {
      c1 <- p[J + (j - 1) * K + 1]
      th <- G[, dim[j]]
      if (graded) {
        c2 <- c1 - exp(p[J + (j - 1) * K + 2])
        s1 <- plogis(a[j] * th + c1)
        s2 <- plogis(a[j] * th + c2)
        pr <- rbind(1 - s1, s1 - s2, s2)
      } else {
        s1 <- plogis(a[j] * th + c1)
        pr <- rbind(1 - s1, s1)
      }
      log(pmax(pmin(pr, 1 - tiny), tiny))
    }))
    ll <- IND %*% LP
    top <- apply(ll, 1, max)
    -2 * sum(f * (top + log(pmax(exp(ll - top) %*% w, tiny))))
  }
  c0 <- unlist(lapply(1:J, function(j) {
    if (graded) c(qlogis(mean(Y[, j] >= 1)), log(qlogis(mean(Y[, j] >= 1)) - qlogis(mean(Y[, j] >= 2))))
    else qlogis(mean(Y[, j]))
  }))
  sg <- sign(cor(rowSums(Y[, 1:6]), rowSums(Y[, 7:12])))
  ends <- list()
  for (r0 in c(0.5, -0.5, 0.9 * sg, 0.96 * sg)) {
    o <- optim(c(rep(1, J), c0, atanh(r0 / 0.999)), m2ll, G = coarse, method = "BFGS",
               control = list(maxit = 3000, reltol = 1e-14))
    ends[[length(ends) + 1]] <- o
  }
  ord <- order(sapply(ends, function(o) o$value))
  best <- Inf
  for (o in ends[ord[1:2]]) {
    for (pass in 1:2)
      o <- optim(o$par, m2ll, G = fine, method = "BFGS",
                 control = list(maxit = 3000, reltol = 1e-14))
    if (o$value < best) { best <- o$value; pb <- o$par }
  }
  cat(sprintf("%s %.3f %.4f (121 x 121: %.3f)\n", s, best, 0.999 * tanh(pb[length(pb)]),
              m2ll(pb, finer)))
}
