# mml_corr_lib.R: the program's marginal likelihood of a 2PL on two
# correlated latent dimensions, each item on one of them, with its gradient
# and a maximiser; sourced by the reference scripts of the correlated cases,
# which set J (items) and dim_of (each item's dimension, 1 or 2) first.
#
#   P_j(1 | theta) = e / (1 + e), e = exp(a_j theta_d(j) + B_j),
# capped at exactly 1 when e exceeds 1000, every probability raised to 0.001
# when below it. The grid is the product of the default 15 nodes on -4 .. 4
# (n_nodes of them where the sourcing script sets it; weights dnorm(node) *
# spacing); a point's weight is the product weight
# times exp(-(x' R^-1 x - x' x) / 2) / sqrt(det R), all scaled so that they
# sum to the sum of the product weights. Parameters: a_1..a_J, B_1..B_J and
# atanh r.

if (!exists("n_nodes")) n_nodes <- 15
nodes <- seq(-4, 4, length.out = n_nodes)
w <- dnorm(nodes) * (nodes[2] - nodes[1])
w <- w / sum(w)  # the grid's weights sum to 1
grid <- as.matrix(expand.grid(t1 = nodes, t2 = nodes))
pw <- as.vector(outer(w, w))

weights <- function(r) {
  R <- matrix(c(1, r, r, 1), 2)
  Ri <- solve(R)
  q <- rowSums((grid %*% Ri) * grid) - rowSums(grid * grid)
  W <- pw * exp(-q / 2) / sqrt(det(R))
  W * sum(pw) / sum(W)
}

# Each item loads on one dimension, so a pattern's likelihood at grid point
# (k1, k2) is L1[p, k1] * L2[p, k2], the products over the items of each
# dimension at its node, and L_p = sum over k1, k2 of L1 W L2.
item_probs <- function(a, B) {  # per item the node probabilities
  e <- exp(outer(a, nodes) + B)
  list(p = plogis(log(e)), cap = e > Inf)
}
dim_factor <- function(d, pr, y) {
  it <- which(dim_of == d)
  p <- pr$p[it, , drop = FALSE]
  exp(y[, it, drop = FALSE] %*% log(pmax(p, .Machine$double.xmin)) +
      (1 - y[, it, drop = FALSE]) %*% log(pmax(1 - p, .Machine$double.xmin)))
}
m2ll <- function(par, y, f) {
  r <- tanh(par[2 * J + 1])
  if (!is.finite(r) || abs(r) > 0.9999) return(1e10)
  pr <- item_probs(par[1:J], par[J + 1:J])
  W <- matrix(weights(r), n_nodes)
  L <- rowSums((dim_factor(1, pr, y) %*% W) * dim_factor(2, pr, y))
  -2 * sum(f * log(L))
}
m2ll_grad <- function(par, y, f) {
  z <- par[2 * J + 1]
  pr <- item_probs(par[1:J], par[J + 1:J])
  W <- matrix(weights(tanh(z)), n_nodes)
  L1 <- dim_factor(1, pr, y); L2 <- dim_factor(2, pr, y)
  L <- rowSums((L1 %*% W) * L2)
  # Marginal posterior weights of each dimension's nodes, times f / L.
  M <- list(L1 * (L2 %*% t(W)) * (f / L), L2 * (L1 %*% W) * (f / L))
  g <- numeric(2 * J + 1)
  for (j in 1:J) {
    Md <- M[[dim_of[j]]]
    p <- pr$p[j, ]
    A <- colSums(Md * y[, j]); N <- colSums(Md)
    # d log P / d logit: y - p, zero where the floor or the cap holds.
    d1 <- ifelse(p < .Machine$double.xmin, 0, 1 - p)
    d0 <- ifelse(1 - p < .Machine$double.xmin, 0, -p)
    s <- A * d1 + (N - A) * d0
    g[J + j] <- -2 * sum(s)
    g[j] <- -2 * sum(s * nodes)
  }
  h <- 1e-5
  dW <- matrix((weights(tanh(z + h)) - weights(tanh(z - h))) / (2 * h), n_nodes)
  g[2 * J + 1] <- -2 * sum(f * rowSums((L1 %*% dW) * L2) / L)
  g
}

maximise <- function(start, y, f) {
  fn <- function(p) m2ll(p, y, f)
  gr <- function(p) m2ll_grad(p, y, f)
  r <- optim(start, fn, gr, method = "BFGS", control = list(maxit = 5000, reltol = 1e-15))
  optim(r$par, fn, gr, method = "BFGS", control = list(maxit = 5000, reltol = 1e-15))
}

# The distinct patterns of the 0/1 matrix y and their counts.
distinct_patterns <- function(y) {
  key <- apply(y, 1, paste, collapse = "")
  tab <- table(key)
  list(y = t(sapply(names(tab), function(s) as.integer(strsplit(s, "")[[1]]))),
       f = as.vector(tab))
}
