# likelihood_ramsay_ref.R: the marginal -log L of small 2PL pattern tables
# under a Ramsay-curve latent density, and the curve's trapezoid mean and
# standard deviation, computed independently of the program for
# src/likelihood/girtfcn_rc_test.cpp.
#
# Nodes x_q = -R + (q - 1) h, h = 2R / (Q - 1); QWGT_q = exp(-x_q^2 / 2) /
# 2.5066282749176025 * h, as the test's grid (the program's own grid
# normalises them to sum 1; the likelihood takes the weights it is given). The curve (order 2 quadratic, 3 cubic): knots
# T(1) = x_1 - hk, T(i) = x_1 + (i - 2) hk, T(K + 2) = x_Q + hk, hk = 2R /
# (K - 1); coefficients 0, beta_1 .. beta_K, 0; the spline at each node
# from its knot interval (the single-precision 1/6 and 2/3 of the cubic
# basis); log E its cumulative trapezoid integral from x_1; E = 0 at the end
# nodes; g = E over its trapezoid integral. Node weights g_q QWGT_q
# 2.5066282749176025 / exp(-x_q^2 / 2), scaled to sum to sum(QWGT).
# P_j(1 | x) = plogis(a_j x + B_j), P_j(0 | x) = plogis(-(a_j x + B_j)),
# each computed directly, raised to the smallest normal double only where
# it underflows. F = -sum_p f_p log L_p.
#
# Run from the repository root: Rscript tests/gen/likelihood_ramsay_ref.R
# Writes tests/data/likelihood/ramsay_ref.txt: the number of cases, then per
# case "order K Q R J patterns", a_1..a_J, B_1..B_J, beta_1..beta_K, the
# pattern rows (J responses and the frequency), and F, mean, sd.

c6 <- 0.1666666716337204
c23 <- 0.6666666865348816
spline_values <- function(x, beta, order) {
  n <- length(x); K <- length(beta)
  hk <- (max(x) - min(x)) / (K - 1)
  T <- c(min(x) - hk, min(x) + (0:(K - 1)) * hk, max(x) + hk)
  b <- c(0, beta, 0, 0)
  s <- numeric(n); p <- 3
  for (i in 1:n) {
    while (p < K + 2 && x[i] > T[p]) p <- p + 1
    u <- (x[i] - T[p - 1]) / hk
    s[i] <- if (order == 2) {
      b[p - 2] * (u^2 / 2 - u + 0.5) + b[p - 1] * (-u^2 + u + 0.5) + b[p] * u^2 / 2
    } else {
      b[p - 2] * (-u^3 / 6 + u^2 / 2 - u / 2 + c6) + b[p - 1] * (u^3 / 2 - u^2 + c23) +
        b[p] * (-u^3 / 2 + u^2 / 2 + u / 2 + c6) + b[p + 1] * u^3 / 6
    }
  }
  s
}
one_case <- function(order, K, Q, R, a, B, beta, freq) {
  h <- 2 * R / (Q - 1)
  x <- -R + h * (0:(Q - 1))
  qw <- exp(-(x * x * 0.5)) / 2.5066282749176025 * h
  s <- spline_values(x, beta, order)
  W <- c(0, cumsum((s[-1] + s[-Q]) / 2 * diff(x)))
  E <- exp(W); E[c(1, Q)] <- 0
  g <- E / sum((E[-1] + E[-Q]) / 2 * diff(x))
  w <- g * qw * 2.5066282749176025 / exp(-0.5 * x * x)
  w <- w * sum(qw) / sum(w)
  J <- length(a)
  y <- as.matrix(expand.grid(rep(list(0:1), J)))
  eta <- outer(a, x) + B
  tiny <- .Machine$double.xmin
  LL <- exp(y %*% log(pmax(plogis(eta), tiny)) + (1 - y) %*% log(pmax(plogis(-eta), tiny)))
  F <- -sum(freq * log(drop(LL %*% w)))
  m <- sum(g * x) * h
  sd <- sqrt(sum((x - m)^2 * g) * h)
  c(sprintf("%d %d %d %.17g %d %d", order, K, Q, R, J, nrow(y)),
    paste(sprintf("%.17g", a), collapse = " "), paste(sprintf("%.17g", B), collapse = " "),
    paste(sprintf("%.17g", beta), collapse = " "),
    apply(cbind(y, freq), 1, paste, collapse = " "),
    sprintf("%.17g %.17g %.17g", F, m, sd))
}
J <- 5
a <- c(0.8, 1.3, 1.1, 1.7, 0.6); B <- c(1.2, 0.4, -0.1, -0.9, -1.6)
freq <- 1 + (0:31 * 7) %% 11 + 3 * (0:31 %% 4)
cases <- list(
  one_case(3, 12, 15, 4, a, B, 2 * sin(1.3 * (1:12)) + 0.2 * (1:12) - 1, freq),
  one_case(2, 5, 21, 3, a, B, c(1.5, -0.5, 2, -1, 0.5), freq),
  # steep coefficients (a density near 0 at many nodes), items far in
  # their tails on the wide grid
  one_case(3, 7, 31, 5, 1.6 * a, B - 0.5, c(30, -12, 5, 8, -20, 14, 3), freq))
writeLines(c(length(cases), unlist(cases)), "tests/data/likelihood/ramsay_ref.txt")
cat(unlist(lapply(cases, function(z) z[length(z)])), sep = "\n")
