# em_sweeps_ref.R: the maxima that the end-to-end case em_sweeps judges its
# EM runs against, found by base R on the program's grid, independently of
# the program.
#
# Two traits, items 1-6 on the first and 7-12 on the second (2PL, or graded
# of three categories for g70), P = plogis(a theta_d + c); the grid is the
# product of two default grids of 15 nodes on -4 .. 4, each point weighted
# by exp(-x' R^-1 x / 2) for the traits' correlation r, the weights summing
# to 1; r = 0.999 tanh(z) (the working limit). BFGS (numerical gradient,
# run twice) from the items' proportions with slopes 1 and r 0.5, r -0.5
# and r 0.9 and 0.96 times the sign of the data's correlation of the two halves'
# sums; the best -2 log L is printed with its r.
# Run from the repository root: Rscript tests/gen/em_sweeps_ref.R [set...]
args <- commandArgs(TRUE)
sets <- if (length(args)) args else c("c90", "c95", "c97", "c99", "c995", "c100", "m95",
                                      "m99", "m100", "a60", "a95", "g70")
nodes <- seq(-4, 4, length.out = 15)
G <- as.matrix(expand.grid(t1 = nodes, t2 = nodes))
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
  m2ll <- function(p) {
    a <- p[1:J]
    r <- 0.999 * tanh(p[length(p)])
    Ri <- solve(matrix(c(1, r, r, 1), 2))
    w <- exp(-0.5 * rowSums((G %*% Ri) * G))
    w <- w / sum(w)
    ll <- matrix(0, nrow(P), nrow(G))
    for (j in 1:J) {
      c1 <- p[J + (j - 1) * K + 1]
      th <- G[, dim[j]]
      if (graded) {
        c2 <- c1 - exp(p[J + (j - 1) * K + 2])
        s1 <- plogis(a[j] * th + c1)
        s2 <- plogis(a[j] * th + c2)
        pr <- cbind(1 - s1, s1 - s2, s2)
      } else {
        s1 <- plogis(a[j] * th + c1)
        pr <- cbind(1 - s1, s1)
      }
      pr <- pmax(pmin(pr, 1 - tiny), tiny)
      for (k in 0:K) ll <- ll + outer(P[, j] == k, log(pr[, k + 1]))
    }
    -2 * sum(f * log(pmax(exp(ll) %*% w, tiny)))
  }
  c0 <- unlist(lapply(1:J, function(j) {
    if (graded) c(qlogis(mean(Y[, j] >= 1)), log(qlogis(mean(Y[, j] >= 1)) - qlogis(mean(Y[, j] >= 2))))
    else qlogis(mean(Y[, j]))
  }))
  sg <- sign(cor(rowSums(Y[, 1:6]), rowSums(Y[, 7:12])))
  best <- Inf
  for (r0 in c(0.5, -0.5, 0.9 * sg, 0.96 * sg)) {
    o <- optim(c(rep(1, J), c0, atanh(r0 / 0.999)), m2ll, method = "BFGS",
               control = list(maxit = 3000, reltol = 1e-14))
    o <- optim(o$par, m2ll, method = "BFGS", control = list(maxit = 3000, reltol = 1e-14))
    if (o$value < best) { best <- o$value; rb <- 0.999 * tanh(o$par[length(o$par)]) }
  }
  cat(sprintf("%s %.3f %.3f\n", s, best, rb))
}
