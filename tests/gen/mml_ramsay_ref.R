# mml_ramsay_ref.R: simulated data of the end-to-end case of a Ramsay-curve
# latent density (cubic, 12 coefficients) on skewed theta, and the supremum
# of the program's marginal likelihood for it, found independently of the
# program.
#
# The likelihood: 2PL items, P_j(1 | x) = e / (1 + e), e = exp(a_j x + B_j),
# capped at exactly 1 when e exceeds 1000, every probability raised to
# 0.001 when below it, on the default grid of 15 nodes on -4 .. 4. The
# curve: s(x) the uniform cubic B-spline over the nodes' range with
# coefficients 0, beta_1 .. beta_12, 0 (the single-precision 1/6 and 2/3 of
# its basis), log E the cumulative trapezoid integral of s from the first
# node, E = 0 at the two end nodes, g = E / trapezoid integral of E; the
# weight of node q is g_q * QWGT_q * 2.5066282749176025 / exp(-x_q^2 / 2),
# QWGT_q = exp(-x_q^2 / 2) / 2.5066282749176025 * spacing normalised to
# sum to 1, all scaled to sum to the sum of the QWGT (1). tests/gen/likelihood_ramsay_ref.R
# holds this likelihood to the program's own to 1e-10 at fixed points.
#
# With 15 nodes the integrated spline has 12 free coefficients for 13
# interior nodes: the log-weights D beta plus a constant span every vector
# on them (rank 13, checked below), so the curves are exactly the positive
# distributions on the 13 interior nodes. The maximum of such a mixture
# likelihood (the grid's nonparametric maximum) puts no mass on some nodes:
# the curve's likelihood then has no maximum, only a supremum that it
# approaches as beta runs off to +-infinity (shown below: the curve's own
# parameters stall with -2 log L above the supremum while the coefficients
# grow). The supremum is found as the maximum over the item parameters and
# free weights pi on the interior nodes (EM steps on pi between BFGS steps
# on the items, then a joint BFGS over the items and the log-weights of the
# nodes holding mass, nodes dropped or added until no node outside gains:
# sum_p f_p L_pq / L_p <= N), from five starts, the best kept.
# Only that value is identified: the starts end within 0.16 of each other
# with mass on different sets of nodes, and the item parameters re-expressed
# on the standardised curve (B - a m, a s, m and s the trapezoid mean and SD
# of the density pi / spacing) differ between them by more than 1, since a
# small mass at an outer node moves m and s while the likelihood hardly
# changes. The coefficients, the item parameters and the density are
# therefore not stored; the script prints those of the best start.
#
# Run from the repository root: Rscript tests/gen/mml_ramsay_ref.R
# Writes tests/e2e/mml_ramsay/files/items.dat and the line "mml_ramsay" of
# tests/data/estimation/mml_ref.txt (the supremum of -2 log L).

c6 <- 0.1666666716337204   # single-precision 1/6
c23 <- 0.6666666865348816  # single-precision 2/3
n <- 15; h <- 8 / (n - 1)
x <- -4 + h * (0:(n - 1))
qw <- exp(-(x * x * 0.5)) / 2.5066282749176025 * h
qw <- qw / sum(qw)  # the program's grid weights sum to 1
v <- qw * 2.5066282749176025 / exp(-0.5 * x * x)
S <- sum(qw)
K <- 12
inner <- 2:(n - 1)

# Spline values at the nodes as a matrix of the 12 free coefficients, and
# the log-weights D beta (cumulative trapezoid integral).
spline_matrix <- function() {
  hk <- (max(x) - min(x)) / (K - 1)
  T <- c(min(x) - hk, min(x) + (0:(K - 1)) * hk, max(x) + hk)
  M <- matrix(0, n, K + 3)
  p <- 3
  for (i in 1:n) {
    while (p < K + 2 && x[i] > T[p]) p <- p + 1
    u <- (x[i] - T[p - 1]) / hk
    M[i, p - 2] <- -u^3 / 6 + u^2 / 2 - u / 2 + c6
    M[i, p - 1] <- u^3 / 2 - u^2 + c23
    M[i, p] <- -u^3 / 2 + u^2 / 2 + u / 2 + c6
    M[i, p + 1] <- u^3 / 6
  }
  M[, 2:(K + 1)]
}
Sm <- spline_matrix()
D <- Sm * 0
for (i in 2:n) D[i, ] <- D[i - 1, ] + (Sm[i, ] + Sm[i - 1, ]) / 2 * (x[i] - x[i - 1])
cat("rank of (1, D) on the interior nodes:", qr(cbind(1, D[inner, ]))$rank, "of", length(inner), "\n")
curve_weights <- function(beta) {
  E <- exp(drop(D %*% beta)); E[c(1, n)] <- 0
  g <- E / sum((E[-1] + E[-n]) / 2 * diff(x))
  w <- g * v
  w * S / sum(w)
}

set.seed(20261213)
N <- 1000; J <- 10
a0 <- round(runif(J, 0.8, 1.6), 2); b0 <- round(seq(-1.2, 1.2, length.out = J), 2)
alpha <- 4; dl <- alpha / sqrt(1 + alpha^2); m0 <- dl * sqrt(2 / pi)
theta <- (dl * abs(rnorm(N)) + sqrt(1 - dl^2) * rnorm(N) - m0) / sqrt(1 - m0^2)  # skew 0.65
y <- sapply(1:J, function(j) as.integer(runif(N) < plogis(a0[j] * (theta - b0[j]))))
writeLines(apply(y, 1, paste, collapse = ""), "tests/e2e/mml_ramsay/files/items.dat")
key <- apply(y, 1, paste, collapse = "")
tab <- table(key)
yp <- t(sapply(names(tab), function(s) as.integer(strsplit(s, "")[[1]])))
fp <- as.vector(tab)

# Pattern likelihoods at the nodes for item parameters a, B.
node_like <- function(a, B) {
  e <- exp(outer(a, x) + B)
  P <- plogis(log(e))
  list(LL = exp(yp %*% log(pmax(P, .Machine$double.xmin)) + (1 - yp) %*% log(pmax(1 - P, .Machine$double.xmin))),
       P = P, cap = e > Inf)
}
m2ll_w <- function(ab, w) {
  L <- drop(node_like(ab[1:J], ab[J + 1:J])$LL %*% w)
  -2 * sum(fp * log(L))
}
# Gradient in the item parameters for fixed weights w.
grad_items <- function(ab, w) {
  q <- node_like(ab[1:J], ab[J + 1:J])
  L <- drop(q$LL %*% w)
  M <- t(t(q$LL) * w) * (fp / L)
  g <- numeric(2 * J)
  for (j in 1:J) {
    p <- q$P[j, ]
    A1 <- colSums(M * yp[, j]); Nn <- colSums(M)
    d1 <- ifelse(p < .Machine$double.xmin, 0, 1 - p)
    d0 <- ifelse(1 - p < .Machine$double.xmin, 0, -p)
    s <- A1 * d1 + (Nn - A1) * d0
    g[J + j] <- -2 * sum(s)
    g[j] <- -2 * sum(s * x)
  }
  g
}
# EM steps on the weights of the interior nodes, items fixed.
em_weights <- function(ab, w, steps) {
  LL <- node_like(ab[1:J], ab[J + 1:J])$LL
  for (k in 1:steps) {
    L <- drop(LL %*% w)
    w <- w * colSums(LL * (fp / L)) / sum(fp)
  }
  w
}
# Joint maximum over items and free weights: EM steps on the weights
# between BFGS steps on the items; then, in turn, a joint BFGS over the items
# and the log-weights of the nodes holding mass, nodes whose mass vanishes
# dropped and nodes that would gain mass (sum_p f_p L_pq / L_p > N) added,
# until the set holds.
grid_maximum <- function(ab, w) {
  prev <- Inf
  for (round in 1:200) {
    w <- em_weights(ab, w, 20)
    r <- optim(ab, function(p) m2ll_w(p, w), function(p) grad_items(p, w), method = "BFGS",
               control = list(maxit = 1000, reltol = 1e-15))
    ab <- r$par
    if (prev - r$value < 1e-7) break
    prev <- r$value
  }
  held <- which(w > 1e-6 * S)
  for (pass in 1:20) {
    z0 <- log(pmax(w[held], 1e-4 * S) / S)
    pack <- function(z) { ww <- numeric(n); e <- exp(z - max(z)); ww[held] <- S * e / sum(e); ww }
    fn <- function(p) m2ll_w(p[1:(2 * J)], pack(p[-(1:(2 * J))]))
    gr <- function(p) {
      ww <- pack(p[-(1:(2 * J))])
      LL <- node_like(p[1:J], p[J + 1:J])$LL
      L <- drop(LL %*% ww)
      nq <- colSums(t(t(LL) * ww) * (fp / L))[held]
      c(grad_items(p[1:(2 * J)], ww), -2 * (nq - sum(fp) * ww[held] / S))
    }
    r <- optim(c(ab, z0), fn, gr, method = "BFGS", control = list(maxit = 5000, reltol = 1e-16))
    r <- optim(r$par, fn, gr, method = "BFGS", control = list(maxit = 5000, reltol = 1e-16))
    ab <- r$par[1:(2 * J)]
    w <- pack(r$par[-(1:(2 * J))])
    LL <- node_like(ab[1:J], ab[J + 1:J])$LL
    dd <- colSums(LL * (fp / drop(LL %*% w))) * S / sum(fp)
    nheld <- sort(union(held[w[held] > 1e-9 * S], inner[dd[inner] > 1 + 1e-7]))
    if (identical(nheld, held)) break
    held <- nheld
  }
  list(ab = ab, w = w, value = r$value, held = held, gradient = max(abs(gr(r$par))),
       dirderiv = dd)
}

# The curve's own parameters: every start goes on lowering -2 log L while
# its coefficients grow.
curve_m2ll <- function(p) m2ll_w(p[1:(2 * J)], curve_weights(p[2 * J + 1:K]))
for (st in 1:3) {
  set.seed(st)
  p <- c(runif(J, 0.8, 1.5), qlogis(colMeans(y)), rnorm(K, 0, 0.3))
  for (len in c(200, 2000)) {
    p <- optim(p, curve_m2ll, method = "BFGS", control = list(maxit = len, reltol = 1e-16))$par
    cat(sprintf("curve start %d after %5d more BFGS steps: -2 log L %.4f, max |beta| %.1f\n",
                st, len, curve_m2ll(p), max(abs(p[2 * J + 1:K]))))
  }
}

starts <- list(c(rep(1, J), qlogis(colMeans(y))), c(rep(1.5, J), 1.3 * qlogis(colMeans(y))),
               c(rep(0.7, J), 0.8 * qlogis(colMeans(y))), c(rep(1.2, J), qlogis(colMeans(y)) - 0.5),
               c(rep(1.2, J), qlogis(colMeans(y)) + 0.5))
winit <- list(curve_weights(numeric(K)), S * c(0, rep(1, n - 2), 0) / (n - 2),
              curve_weights(seq(2, -2, length.out = K)), curve_weights(seq(-2, 2, length.out = K)),
              curve_weights(numeric(K)))
rs <- lapply(seq_along(starts), function(i) grid_maximum(starts[[i]], winit[[i]]))
r <- rs[[which.min(sapply(rs, function(z) z$value))]]
g <- r$w / S / h
mean_g <- sum(g * x) * h
sd_g <- sqrt(sum((x - mean_g)^2 * g) * h)
a <- r$ab[1:J]; B <- r$ab[J + 1:J]
std <- c(B - a * mean_g, a * sd_g)

ref <- "tests/data/estimation/mml_ref.txt"
lines <- readLines(ref)
lines <- c(lines[!grepl("^mml_ramsay ", lines)], sprintf("mml_ramsay %.6f", r$value))
writeLines(lines, ref)
cat(sprintf("mml_ramsay %.6f (starts %s), max |gradient| %.2e\n", r$value,
            paste(sprintf("%.6f", sapply(rs, function(z) z$value)), collapse = " "), r$gradient))
cat("largest spread of the standardised items over the starts:",
    max(apply(sapply(rs, function(z) {
      gg <- z$w / S / h; mm <- sum(gg * x) * h; ss <- sqrt(sum((x - mm)^2 * gg) * h)
      c(z$ab[J + 1:J] - z$ab[1:J] * mm, z$ab[1:J] * ss) }), 1, function(u) diff(range(u)))), "\n")
cat("nodes with mass:", r$held, "\nsum_p f_p L_pq / L_p / N at the nodes (<= 1):", round(r$dirderiv, 6), "\n")
cat("density at the nodes:", signif(g, 4), "\nmean", mean_g, "sd", sd_g, "\n")
cat("standardised B_1..B_10, a_1..a_10:\n"); print(round(std, 4))
