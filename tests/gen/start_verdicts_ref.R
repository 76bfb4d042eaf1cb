# start_verdicts_ref.R: the maxima that the end-to-end case start_verdicts
# judges its verdicts against, found by base R on the program's grid,
# independently of the program.
#
# The program's likelihood of a dichotomous item on one trait:
#   P = c + (1 - c) plogis((a + gamma w) theta + B)
# (c 0 for a 2PL, w a subject covariate, gamma 0 without one), every
# probability at least the smallest normal double, on the default grid of
# 15 nodes on -4 .. 4 with normal weights summing to 1. Each maximum is
# found by optim (L-BFGS-B on the analytic gradient, run twice, the
# asymptotes within [0, 0.99])
# from several starts, the lowest -2 log L kept:
#   3pl         the 3PL of examples/example.dat;
#   2pl_a1_20   its 2PL with item 1's slope fixed at 20, and 2pl_a1_100 at
#               100: item 1 is a step on the grid, and the likelihood has a
#               maximum for about each interval between nodes where its
#               location -B_1/a lies; B_1 starts with that location at each
#               node and each midpoint between nodes from -2 to 2 (the other
#               items from their proportions), the lowest kept;
#   2pl_sc      the 2PL of items 1-8 of examples/covariate.dat with item 9
#               as the subject covariate (maxima reflected in gamma: starts
#               of gamma 0 and -2.4);
#   lsat_3pl    the 3PL of examples/lsat6.dat (the asymptotes of items 2
#               and 5 on a ridge: starts of every asymptote 0.2 and 0.4);
#   graded_2f   the graded model of examples/graded.dat on two traits
#               (item 1 on the first alone), P(Y >= k) = plogis(a1 t1 +
#               a2 t2 + B_k), on the product of the two 15-node grids:
#               starts of the slopes (1, 0.5), (0.5, 1) and item 1 steep.
# Run from the repository root: Rscript tests/gen/start_verdicts_ref.R
# Writes tests/data/estimation/start_verdicts_ref.txt.
nodes <- seq(-4, 4, length.out = 15)
w <- dnorm(nodes); w <- w / sum(w)
tiny <- 2.2250738585072014e-308
read_set <- function(file, cols) {
  x <- readLines(file)
  do.call(rbind, lapply(strsplit(x, ""), as.integer))[, cols, drop = FALSE]
}
# Patterns and their counts (with the covariate as the last column).
patterns <- function(m) {
  key <- apply(m, 1, paste, collapse = "")
  u <- !duplicated(key)
  list(Y = m[u, , drop = FALSE], n = as.vector(table(key)[key[u]]))
}
# -2 log L and its gradient in (c, B, a, gamma).
m2ll <- function(d, cc, B, a, gamma = 0, wcol = NULL, grad = FALSE) {
  J <- length(B)
  Y <- d$Y[, 1:J, drop = FALSE]
  N <- nrow(Y)
  x <- if (is.null(wcol)) rep(0, N) else d$Y[, wcol]
  s <- outer(x, rep(1, J)) * gamma + matrix(a, N, J, byrow = TRUE)
  Bm <- matrix(B, N, J, byrow = TRUE); cm <- matrix(cc, N, J, byrow = TRUE)
  ll <- matrix(0, N, 15)
  for (q in 1:15) {
    P <- cm + (1 - cm) * plogis(s * nodes[q] + Bm)
    P <- pmax(P, tiny); Q <- pmax(1 - P, tiny)
    ll[, q] <- rowSums(Y * log(P) + (1 - Y) * log(Q)) + log(w[q])
  }
  mx <- apply(ll, 1, max)
  lse <- mx + log(rowSums(exp(ll - mx)))
  f <- -2 * sum(d$n * lse)
  if (!grad) return(f)
  post <- exp(ll - lse) * d$n
  gc <- gB <- ga <- rep(0, J); gg <- 0
  for (q in 1:15) {
    sg <- plogis(s * nodes[q] + Bm)
    P <- pmax(cm + (1 - cm) * sg, tiny); Q <- pmax(1 - P, tiny)
    e <- Y / P - (1 - Y) / Q
    rz <- e * (1 - cm) * sg * (1 - sg) * post[, q]
    gB <- gB + colSums(rz)
    ga <- ga + colSums(rz) * nodes[q]
    gg <- gg + sum(rz * x) * nodes[q]
    gc <- gc + colSums(e * (1 - sg) * post[, q])
  }
  list(f = f, c = -2 * gc, B = -2 * gB, a = -2 * ga, gamma = -2 * gg)
}
best <- function(f, g, starts, lower = -Inf, upper = Inf) {
  out <- Inf
  for (st in starts) {
    r <- optim(st, f, g, method = "L-BFGS-B", lower = lower, upper = upper,
               control = list(maxit = 5000, factr = 10))
    r <- optim(r$par, f, g, method = "L-BFGS-B", lower = lower, upper = upper,
               control = list(maxit = 5000, factr = 10))
    out <- min(out, r$value)
  }
  out
}
ex <- patterns(read_set("examples/example.dat", 1:15))
J <- 15
p1 <- colSums(ex$Y * ex$n) / sum(ex$n)
B0 <- qlogis(p1)
lines <- character()

places <- sort(c(nodes, nodes[-1] - diff(nodes) / 2))
places <- places[abs(places) <= 2]
for (a1 in c(20, 100)) {
  f2 <- function(p) m2ll(ex, rep(0, J), p[1:J], c(a1, p[J + 1:(J - 1)]))
  g2 <- function(p) {
    r <- m2ll(ex, rep(0, J), p[1:J], c(a1, p[J + 1:(J - 1)]), grad = TRUE)
    c(r$B, r$a[-1])
  }
  starts <- lapply(places, function(m) c(-a1 * m, B0[-1], rep(1, J - 1)))
  v2 <- best(f2, g2, starts)
  lines <- c(lines, sprintf("2pl_a1_%d %.3f", a1, v2)); message(lines)
}

cv <- patterns(read_set("examples/covariate.dat", 1:9))
K <- 8
q1 <- colSums(cv$Y[, 1:K] * cv$n) / sum(cv$n)
fs <- function(p) m2ll(cv, rep(0, K), p[1:K], p[K + 1:K], p[2 * K + 1], wcol = 9)
gs <- function(p) {
  r <- m2ll(cv, rep(0, K), p[1:K], p[K + 1:K], p[2 * K + 1], wcol = 9, grad = TRUE)
  c(r$B, r$a, r$gamma)
}
vs <- best(fs, gs, list(c(qlogis(q1), rep(1, K), 0), c(qlogis(q1), rep(1.2, K), -2.4)))
lines <- c(lines, sprintf("2pl_sc %.3f", vs)); message(lines)
f3 <- function(p) m2ll(ex, p[1:J], p[J + 1:J], p[2 * J + 1:J])
g3 <- function(p) {
  r <- m2ll(ex, p[1:J], p[J + 1:J], p[2 * J + 1:J], grad = TRUE)
  c(r$c, r$B, r$a)
}
v3 <- best(f3, g3, list(c(rep(0.1, J), B0, rep(1, J)), c(rep(0.2, J), B0 * 1.5, rep(1.5, J))),
           lower = c(rep(0, J), rep(-Inf, 2 * J)), upper = c(rep(0.99, J), rep(Inf, 2 * J)))
lines <- c(lines, sprintf("3pl %.3f", v3)); message(lines)

ls <- patterns(read_set("examples/lsat6.dat", 1:5))
L5 <- 5
pl <- colSums(ls$Y * ls$n) / sum(ls$n)
fl <- function(p) m2ll(ls, p[1:L5], p[L5 + 1:L5], p[2 * L5 + 1:L5])
gl <- function(p) {
  r <- m2ll(ls, p[1:L5], p[L5 + 1:L5], p[2 * L5 + 1:L5], grad = TRUE)
  c(r$c, r$B, r$a)
}
vl <- best(fl, gl, list(c(rep(0.2, L5), qlogis(pl), rep(1, L5)),
                        c(rep(0.4, L5), qlogis(pl), rep(0.8, L5))),
           lower = c(rep(0, L5), rep(-Inf, 2 * L5)), upper = c(rep(0.99, L5), rep(Inf, 2 * L5)))
lines <- c(lines, sprintf("lsat_3pl %.3f", vl)); message(lines)

# The graded model on two traits: p holds B (3 per item), then a_1 of every
# item, then a_2 of items 2-8.
gr <- patterns(read_set("examples/graded.dat", 1:8))
gr$Y <- gr$Y - 1  # categories 1-4 as 0-3
G <- 8
grid2 <- expand.grid(t1 = nodes, t2 = nodes)
w2 <- as.vector(outer(w, w))
unpack <- function(p) {
  list(B = matrix(p[1:(3 * G)], G, 3, byrow = TRUE), a1 = p[3 * G + 1:G],
       a2 = c(0, p[4 * G + 1:(G - 1)]))
}
graded2 <- function(p, grad = FALSE) {
  u <- unpack(p)
  N <- nrow(gr$Y); Q <- nrow(grid2)
  ll <- matrix(log(w2), N, Q, byrow = TRUE)
  # Per item and point the cumulative curves F_0..F_4 and category terms.
  Fk <- array(0, c(G, 5, Q))
  for (j in 1:G) {
    z <- u$a1[j] * grid2$t1 + u$a2[j] * grid2$t2
    Fk[j, 1, ] <- 1
    for (k in 1:3) Fk[j, k + 1, ] <- plogis(z + u$B[j, k])
  }
  for (j in 1:G) {
    y <- gr$Y[, j]
    P <- pmax(Fk[j, y + 1, ] - Fk[j, y + 2, ], tiny)
    ll <- ll + log(P)
  }
  mx <- apply(ll, 1, max)
  lse <- mx + log(rowSums(exp(ll - mx)))
  f <- -2 * sum(gr$n * lse)
  if (!grad) return(f)
  post <- exp(ll - lse) * gr$n
  gB <- matrix(0, G, 3); ga1 <- ga2 <- rep(0, G)
  for (j in 1:G) {
    y <- gr$Y[, j]
    lo <- Fk[j, y + 1, ]; hi <- Fk[j, y + 2, ]
    P <- pmax(lo - hi, tiny)
    dlo <- lo * (1 - lo) / P; dhi <- hi * (1 - hi) / P
    for (k in 1:3) {
      e <- (y + 1 == k + 1) * dlo - (y + 2 == k + 1) * dhi
      gB[j, k] <- sum(post * e)
    }
    e <- (dlo - dhi) * post
    ga1[j] <- sum(e %*% grid2$t1)
    ga2[j] <- sum(e %*% grid2$t2)
  }
  -2 * c(as.vector(t(gB)), ga1, ga2[-1])
}
cum <- sapply(1:G, function(j) sapply(1:3, function(k) mean(gr$Y[, j] >= k)))
B0g <- as.vector(qlogis(cum))
gstarts <- list(c(B0g, rep(1, G), rep(0.5, G - 1)), c(B0g, rep(0.5, G), rep(1, G - 1)),
                c(B0g, 3, rep(0.5, G - 1), rep(1, G - 1)))
vg <- best(function(p) graded2(p), function(p) graded2(p, TRUE), gstarts)
lines <- c(lines, sprintf("graded_2f %.3f", vg)); message(lines)

writeLines(lines, "tests/data/estimation/start_verdicts_ref.txt")
print(lines)
