# mml_walks_ref.R: the maxima of the program's marginal likelihood for the
# two large sets of the end-to-end case mml_walks (100000 cases each: a 2PL
# on 30 items, a graded model on 10 five-category items), found
# independently of the program.
#
# The data come from the case's own generator (files/simulate.awk), run
# here as the case runs it. The likelihood is that of mml_ref.R: the default
# grid of 15 nodes on -4 .. 4 with the weights dnorm(node) * spacing, every
# category probability raised to 0.001 when below it (the dichotomous
# probability of category 1 capped at exactly 1 when exp(a theta + B)
# exceeds 1000), over the distinct patterns with their frequencies:
#   2PL:    P(1) = e / (1 + e), e = exp(a theta + B)
#   graded: P(k) = S(k) - S(k+1), S(k) = 1 / (1 + exp(-(a theta + B_k))),
#           S(0) = 1, S(K) = 0, B_1 > ... > B_(K-1)
# with its analytic gradient (a factor held at the floor or the cap counts
# as a constant). The maximum: optim's BFGS from two starts (slopes 1 and
# 1.6, intercepts from the observed proportions), the better one kept, then
# Newton steps on the Hessian that optimHess differences from the gradient
# until the largest gradient entry is below 1e-6.
#
# Run from the repository root: Rscript tests/gen/mml_walks_ref.R
# Writes the lines "mml_walks_2pl" and "mml_walks_graded" of
# tests/data/estimation/mml_ref.txt and the estimates in the layout of the
# program's text parameter file (per item -B_1 .. -B_(K-1), then a) in
# tests/data/estimation/mml_walks_2pl_par.txt and mml_walks_graded_par.txt.
nodes <- seq(-4, 4, length.out = 15)
w <- dnorm(nodes) * (nodes[2] - nodes[1])
w <- w / sum(w)  # the grid's weights sum to 1

simulate <- function(seed, N, J, K) {
  f <- tempfile()
  system2("awk", c("-v", paste0("seed=", seed), "-v", paste0("N=", N), "-v", paste0("J=", J),
                   "-v", paste0("K=", K), "-f", "tests/e2e/mml_walks/files/simulate.awk"),
          stdout = f)
  lines <- readLines(f)
  unlink(f)
  tab <- table(lines)
  y <- t(sapply(strsplit(names(tab), ""), as.integer))
  if (K > 2) y <- y - 1  # categories 0 .. K-1
  list(y = y, f = as.vector(tab), N = N, J = J, K = K)
}

# Item category probabilities at the nodes: a (K x Q) matrix, and the
# derivatives of each category's probability by B_1 .. B_(K-1) and by a,
# a (K x Q x K) array (last index K for a); entries of held factors are 0.
item_terms <- function(a, B, K) {
  Q <- length(nodes)
  z <- outer(B, nodes, function(b, t) a * t + b)  # (K-1) x Q
  if (K == 2) {
    e <- exp(z)
    capped <- e > Inf
    S <- plogis(log(e))
    dS <- ifelse(capped, 0, S * (1 - S))
  } else {
    S <- 1 / (1 + exp(-z))
    dS <- S * (1 - S)
  }
  Sx <- rbind(1, S, 0)  # (K+1) x Q: S(0) .. S(K)
  P <- Sx[1:K, , drop = FALSE] - Sx[2:(K + 1), , drop = FALSE]
  held <- P < .Machine$double.xmin
  D <- array(0, c(K, Q, K))
  for (k in 1:(K - 1)) {
    D[k + 1, , k] <- dS[k, ]  # category k has S(k) first
    D[k, , k] <- -dS[k, ]     # category k-1 has S(k) second
  }
  for (c in 1:K) D[c, , K] <- rowSums(matrix(D[c, , 1:(K - 1)], Q)) * nodes
  for (i in 1:K) D[, , i][held] <- 0
  list(P = pmax(P, .Machine$double.xmin), D = D)
}

# -log L and its gradient; par holds per item B_1 .. B_(K-1), a.
objective <- function(par, d) {
  J <- d$J; K <- d$K; n <- nrow(d$y)
  like <- matrix(1, n, length(nodes))
  terms <- vector("list", J)
  for (j in 1:J) {
    q <- par[(j - 1) * K + 1:K]
    terms[[j]] <- item_terms(q[K], q[1:(K - 1)], K)
    like <- like * terms[[j]]$P[d$y[, j] + 1, , drop = FALSE]
  }
  L <- as.vector(like %*% w)
  post <- like * rep(w, each = n) * (d$f / L)  # f_p times the posterior
  g <- numeric(length(par))
  for (j in 1:J) {
    tj <- terms[[j]]
    for (c in 1:K) {
      m <- colSums(post[d$y[, j] == c - 1, , drop = FALSE]) / tj$P[c, ]
      for (i in 1:K) g[(j - 1) * K + i] <- g[(j - 1) * K + i] - sum(m * tj$D[c, , i])
    }
  }
  list(value = -sum(d$f * log(L)), gradient = g)
}

maximise <- function(d) {
  J <- d$J; K <- d$K
  cache <- new.env()
  fg <- function(p) {
    if (!identical(cache$p, p)) { cache$p <- p; cache$r <- objective(p, d) }
    cache$r
  }
  fn <- function(p) fg(p)$value
  gr <- function(p) fg(p)$gradient
  starts <- lapply(c(1, 1.6), function(a0) unlist(lapply(1:J, function(j) {
    ge <- sapply(1:(K - 1), function(k) sum(d$f[d$y[, j] >= k]) / d$N)
    c(qlogis(ge), a0)
  })))
  rs <- lapply(starts, function(s)
    optim(s, fn, gr, method = "BFGS", control = list(maxit = 5000, reltol = 1e-15)))
  r <- rs[[which.min(sapply(rs, function(x) x$value))]]
  p <- r$par
  for (it in 1:10) {
    if (max(abs(gr(p))) < 1e-6) break
    p <- p - solve(optimHess(p, fn, gr), gr(p))
  }
  list(par = p, value = fn(p), gmax = max(abs(gr(p))),
       starts = sapply(rs, function(x) 2 * x$value))
}

sets <- list(mml_walks_2pl = simulate(20261214, 100000, 30, 2),
             mml_walks_graded = simulate(777, 100000, 10, 5))
ref <- "tests/data/estimation/mml_ref.txt"
lines <- readLines(ref)
for (key in names(sets)) {
  d <- sets[[key]]
  m <- maximise(d)
  K <- d$K
  stopifnot(all(sapply(1:d$J, function(j) all(diff(m$par[(j - 1) * K + 1:(K - 1)]) < 0))))
  par <- unlist(lapply(1:d$J, function(j) {
    q <- m$par[(j - 1) * K + 1:K]
    c(-q[1:(K - 1)], q[K])
  }))
  lines <- c(lines[!startsWith(lines, paste0(key, " "))], sprintf("%s %.6f", key, 2 * m$value))
  B <- if (K == 2) "-B" else sprintf("-B_1 .. -B_%d", K - 1)
  writeLines(c(sprintf("# per item %s, a at the maximum (tests/gen/mml_walks_ref.R)", B),
               sprintf("%.6f", par)),
             sprintf("tests/data/estimation/%s_par.txt", key))
  cat(sprintf("%s %.6f (BFGS from the two starts %s; largest gradient entry %.1e)\n", key,
              2 * m$value, paste(sprintf("%.6f", m$starts), collapse = " "), m$gmax))
}
writeLines(lines, ref)
