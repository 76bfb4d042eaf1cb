# mml_groups_lib.R: the program's marginal likelihood of one group's 2PL
# patterns, with its gradient; sourced by the reference scripts of the
# two-group cases, which set J (items) first.
#
#   P_j(1 | theta) = e / (1 + e), e = exp(a_j theta + B_j), capped at
# exactly 1 when e exceeds 1000 (CAP), every probability raised to FLOOR
# (0.001) when below it; the default 15 nodes n on -4 .. 4 with the weights
# exp(-n^2 / 2) / 2.5066282749176025 * spacing (not normalised); a group's
# nodes are sd * n + mean with the same weights.

h <- 8 / 14
nodes <- -4 + (0:14) * h
q <- exp(-nodes^2 / 2) / 2.5066282749176025 * h
q <- q / sum(q)  # the grid's weights sum to 1

# -2 log L of one group's distinct patterns (rows of y, counts f) on the
# nodes x, and its gradient by a, B and by the nodes.
group_m2ll <- function(a, B, y, f, x, floor = .Machine$double.xmin, cap = TRUE) {
  N <- nrow(y)
  like <- matrix(1, N, length(x))
  g <- vector("list", J)
  for (j in 1:J) {
    e <- exp(outer(rep(1, N), a[j] * x + B[j]))
    P <- plogis(log(e))
    Q <- y[, j] * P + (1 - y[, j]) * (1 - P)
    g[[j]] <- ifelse(Q < floor, 0, y[, j] - P)
    like <- like * pmax(Q, floor)
  }
  L <- as.vector(like %*% q)
  r <- like * rep(q, each = N) / L * f
  ga <- gB <- numeric(J); gx <- numeric(length(x))
  for (j in 1:J) {
    rg <- r * g[[j]]
    ga[j] <- sum(rg %*% x); gB[j] <- sum(rg); gx <- gx + a[j] * colSums(rg)
  }
  list(f = -2 * sum(f * log(L)), ga = -2 * ga, gB = -2 * gB, gx = -2 * gx)
}
