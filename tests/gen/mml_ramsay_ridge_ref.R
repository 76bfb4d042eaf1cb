# mml_ramsay_ridge_ref.R: R's descent on the program's marginal likelihood
# with a Ramsay-curve density from the end points of the end-to-end case
# mml_ramsay_ridge (L-BFGS-B and EM on three sets), found independently of
# the program.
#
# The likelihood (as tests/gen/likelihood_ramsay_ref.R holds it to the
# program's own): 2PL items P_j(1 | x) = plogis(a_j x + B_j) on 15 nodes on
# -4 .. 4; the curve (quadratic or cubic, K coefficients beta over the
# nodes' range: coefficients 0, beta_1 .. beta_K, 0; the single-precision
# 1/6 and 2/3 of the cubic basis), log E the cumulative trapezoid integral
# of the spline, E = 0 at the end nodes, g = E over its trapezoid
# integral; node q weighs g_q QWGT_q 2.5066282749176025 / exp(-x_q^2 / 2),
# QWGT the normal density times the spacing normalised to sum 1, all
# scaled to sum 1 (E taken less its largest, which leaves g as it is).
# The listing prints the item parameters re-expressed for the curve's
# trapezoid mean m and SD s (a' = a s, B' = B + a m) and the coefficients
# with two decimals: they are taken back to the curve's scale (a = a' / s,
# B = B' - a m), and optim's BFGS (numerical gradient, reltol 1e-15, twice)
# descends from there.
#
# Run from the repository root, after the case has run:
#   Rscript tests/gen/mml_ramsay_ridge_ref.R build/tests/e2e/mml_ramsay_ridge
# Writes tests/data/estimation/mml_ramsay_ridge_ref.txt, per run (set_opt):
# -2 log L at the listing's estimates; the lowest -2 log L of the descent
# from there; the lowest -2 log L that the descents from both runs of the
# set evaluate at a point where the curve keeps 1E-4 or more of the weight
# on every interior node (Inf: none); for a run whose reason names a point
# (THE CURVE TAKES THE WEIGHT OFF THE POINT t), the weight of that point at
# the listing's estimates and the rise of -2 log L with that weight taken
# off (the others scaled to the whole); else "-" twice.
args <- commandArgs(TRUE)
scratch <- if (length(args) >= 1) args[1] else "build/tests/e2e/mml_ramsay_ridge"
sets <- list(list(name = "ramsay5", order = 2, K = 5), list(name = "b1", order = 3, K = 7),
             list(name = "s3", order = 2, K = 5))
c6 <- 0.1666666716337204; c23 <- 0.6666666865348816
n <- 15; h <- 8 / (n - 1); x <- -4 + h * (0:(n - 1))
qw <- exp(-(x * x * 0.5)) / 2.5066282749176025 * h; qw <- qw / sum(qw)
v <- qw * 2.5066282749176025 / exp(-0.5 * x * x); S <- sum(qw)
lines <- character()
for (set in sets) {
  order <- set$order; K <- set$K
  hk <- (max(x) - min(x)) / (K - 1)
  T <- c(min(x) - hk, min(x) + (0:(K - 1)) * hk, max(x) + hk)
  M <- matrix(0, n, K + 3); p <- 3
  for (i in 1:n) {
    while (p < K + 2 && x[i] > T[p]) p <- p + 1
    u <- (x[i] - T[p - 1]) / hk
    if (order == 2) {
      M[i, p - 2] <- u^2 / 2 - u + 0.5; M[i, p - 1] <- -u^2 + u + 0.5; M[i, p] <- u^2 / 2
    } else {
      M[i, p - 2] <- -u^3 / 6 + u^2 / 2 - u / 2 + c6; M[i, p - 1] <- u^3 / 2 - u^2 + c23
      M[i, p] <- -u^3 / 2 + u^2 / 2 + u / 2 + c6; M[i, p + 1] <- u^3 / 6
    }
  }
  D <- M[, 2:(K + 1)] * 0
  for (i in 2:n) D[i, ] <- D[i - 1, ] + (M[i, 2:(K + 1)] + M[i - 1, 2:(K + 1)]) / 2 * (x[i] - x[i - 1])
  density <- function(beta) {
    z <- drop(D %*% beta); E <- exp(z - max(z[2:(n - 1)])); E[c(1, n)] <- 0
    E / sum((E[-1] + E[-n]) / 2 * diff(x))
  }
  weights <- function(beta) { w <- density(beta) * v; w * S / sum(w) }
  y <- do.call(rbind, lapply(strsplit(readLines(file.path(scratch, paste0(set$name, ".dat"))), ""),
                             as.integer))
  J <- ncol(y)
  key <- apply(y, 1, paste, collapse = ""); tab <- table(key)
  Y <- t(sapply(names(tab), function(s) as.integer(strsplit(s, "")[[1]]))); fp <- as.vector(tab)
  m2ll_w <- function(p, wts) {
    B <- p[1:J]; a <- p[J + 1:J]
    z <- outer(a, x) + B
    LL <- Y %*% plogis(z, log.p = TRUE) + (1 - Y) %*% plogis(-z, log.p = TRUE)
    m <- apply(LL, 1, max)
    -2 * sum(fp * (m + log(exp(LL - m) %*% wts)))
  }
  m2ll <- function(p) if (any(!is.finite(p))) Inf else m2ll_w(p, weights(p[2 * J + 1:K]))
  share <- function(p) weights(p[2 * J + 1:K])[2:(n - 1)] / S
  weighted <- Inf
  recorded <- function(p) {
    f <- m2ll(p)
    if (is.finite(f) && min(share(p)) >= 1e-4 && f < weighted) weighted <<- f
    f
  }
  runs <- list()
  for (o in 1:2) {
    run <- sprintf("%s_%d", set$name, o)
    lst <- readLines(file.path(scratch, paste0(run, ".out")))
    rows <- grep("^ +[0-9]+  ITEM[0-9]+ +2PL ", lst, value = TRUE)[1:J]
    P <- t(sapply(strsplit(trimws(rows), " +"), function(s) as.numeric(s[4:5])))
    at <- grep("^ KNOTS ", lst)
    beta <- as.numeric(unlist(lapply(at, function(k) strsplit(trimws(lst[k + 1]), " +")[[1]])))
    g <- density(beta)
    m1 <- sum(g * x) * h - (g[1] * x[1] + g[n] * x[n]) * h / 2
    s <- sqrt(sum((x - m1)^2 * g) * h - ((x[1] - m1)^2 * g[1] + (x[n] - m1)^2 * g[n]) * h / 2)
    a <- P[, 2] / s
    start <- c(P[, 1] - a * m1, a, beta)
    f0 <- recorded(start)
    r <- optim(start, recorded, method = "BFGS", control = list(maxit = 5000, reltol = 1e-15))
    r <- optim(r$par, recorded, method = "BFGS", control = list(maxit = 5000, reltol = 1e-15))
    named <- "-"; off <- "-"
    reason <- grep("SOLVER STOPPED: THE CURVE TAKES THE WEIGHT OFF THE POINT", lst, value = TRUE)
    if (length(reason) > 0) {
      t <- as.numeric(sub(".*THE POINT (-?[0-9.]+):.*", "\\1", reason[1]))
      q <- which.min(abs(x - t))
      wts <- weights(beta)
      named <- sprintf("%.3e", wts[q] / S)
      wts[q] <- 0
      off <- sprintf("%.6f", m2ll_w(start, wts * S / sum(wts)) - f0)
    }
    runs[[run]] <- c(f0, min(r$value, f0), named, off)
  }
  for (run in names(runs)) {
    z <- runs[[run]]
    lines <- c(lines, sprintf("%s %.3f %.3f %.3f %s %s", run, as.numeric(z[1]), as.numeric(z[2]),
                              weighted, z[3], z[4]))
  }
}
writeLines(c("# run  -2logL at its estimates  lowest of the descent  lowest with weight on every node  weight of the point named  rise without it",
             lines), "tests/data/estimation/mml_ramsay_ridge_ref.txt")
