# multilevel_fit.R: the maximum of a two-level model's marginal likelihood
# in base R, shared by the reference generators of multilevel models
# (mml_level1_ref.R, mml_multilevel_scores_ref.R).
#
# fit_model(y, X, W, coefs, Q): y the 0/1 responses, X the level-1 and W the
# level-2 covariates (one column each), coefs one entry per level-1
# coefficient (x: its column of X, NULL for B0; w: its columns of W;
# random: whether it has a U term), Q the nodes a dimension. Item 1 is
# fixed at a = 1, B = 0. Returns -2 log L at the maximum (value), the G and
# U estimates named as in the listing (est) and the whole parameter vector
# (par: the slopes of items 2.., their intercepts, the G terms by
# coefficient, the U scales).

fit_model <- function(y, X, W, coefs, Q) {
  h <- 8 / (Q - 1)
  nodes <- -4 + (0:(Q - 1)) * h
  q <- exp(-nodes^2 / 2) / 2.5066282749176025 * h
  q <- q / sum(q)
  J <- ncol(y)
  random <- which(sapply(coefs, function(cf) cf$random))
  R <- length(random)
  grid <- as.matrix(expand.grid(rep(list(seq_len(Q)), R + 1)))
  U <- matrix(nodes[grid], ncol = R + 1)
  Wt <- apply(matrix(q[grid], ncol = R + 1), 1, prod)
  # collapse identical rows (responses, covariates)
  key <- apply(cbind(y, X, W), 1, paste, collapse = " ")
  first <- !duplicated(key)
  freq <- as.vector(table(key)[key[first]])
  y <- y[first, , drop = FALSE]; X <- X[first, , drop = FALSE]; W <- W[first, , drop = FALSE]
  N <- nrow(y)
  npar_g <- sapply(coefs, function(cf) 1 + length(cf$w))
  m2ll <- function(par) {
    a <- c(1, par[1:(J - 1)]); B <- c(0, par[J - 1 + 1:(J - 1)])
    p <- 2 * (J - 1)
    base <- rep(0, N)
    rnd <- matrix(0, N, nrow(U))
    r <- 0
    for (d in seq_along(coefs)) {
      cf <- coefs[[d]]
      g <- par[p + seq_len(npar_g[d])]; p <- p + npar_g[d]
      x <- if (is.null(cf$x)) rep(1, N) else X[, cf$x]
      c_d <- g[1] + if (length(cf$w)) as.vector(W[, cf$w, drop = FALSE] %*% g[-1]) else 0
      base <- base + c_d * x
      if (cf$random) {
        r <- r + 1
        A <- par[2 * (J - 1) + sum(npar_g) + r]
        if (A < 0.01) return(1e10)
        rnd <- rnd + outer(A * x, U[, r])
      }
    }
    T <- base + rnd + matrix(U[, R + 1], N, nrow(U), byrow = TRUE)
    logl <- matrix(0, N, nrow(U))
    for (j in 1:J) {
      P <- plogis(a[j] * T + B[j])
      P <- y[, j] * P + (1 - y[, j]) * (1 - P)
      logl <- logl + log(pmax(P, .Machine$double.xmin))
    }
    top <- apply(logl, 1, max)
    L <- log(as.vector(exp(logl - top) %*% Wt)) + top
    -2 * sum(freq * L)
  }
  npar <- 2 * (J - 1) + sum(npar_g) + R
  grad <- function(par) {
    sapply(seq_along(par), function(i) {
      e <- rep(0, length(par)); e[i] <- 1e-5
      (m2ll(par + e) - m2ll(par - e)) / 2e-5
    })
  }
  maximise <- function(start) {
    r <- optim(start, m2ll, grad, method = "BFGS", control = list(maxit = 2000, reltol = 1e-14))
    optim(r$par, m2ll, grad, method = "BFGS", control = list(maxit = 2000, reltol = 1e-15))
  }
  s1 <- c(rep(1, J - 1), rep(0, J - 1), rep(0.1, sum(npar_g)), rep(0.5, R))
  s2 <- c(rep(1.4, J - 1), rep(0.3, J - 1), rep(-0.2, sum(npar_g)), rep(1, R))
  fits <- list(maximise(s1), maximise(s2))
  best <- fits[[which.min(sapply(fits, function(f) f$value))]]
  gmax <- max(abs(grad(best$par)))
  if (gmax >= 1e-3) print(list(best = best, g = grad(best$par), starts = sapply(fits, function(f) f$value)))
  stopifnot(gmax < 1e-3)
  gnames <- unlist(lapply(seq_along(coefs), function(d)
    sprintf("G%d%d", d - 1, 0:(npar_g[d] - 1))))
  unames <- sprintf("U%d", random - 1)
  est <- best$par[2 * (J - 1) + seq_len(sum(npar_g) + R)]
  list(value = best$value, est = setNames(est, c(gnames, unames)), gmax = gmax,
       starts = sapply(fits, function(f) f$value), par = best$par)
}

