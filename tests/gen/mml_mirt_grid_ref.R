# mml_mirt_grid_ref.R: mirt's maximum of the marginal likelihood on the
# program's own grid for four public sets (tests/e2e/mml_mirt_grid).
#
# From the repository root:
#   Rscript tests/gen/mml_mirt_grid_ref.R
# reads the data of tests/e2e/mml_mirt_grid/files and writes
# tests/e2e/mml_mirt_grid/files/mirt_ref.txt:
#   m2ll SET -2logL
#   item SET j slope B_1 .. B_m
# in the program's parametrisation:
#   pcm_GP  eRm's pcmdat2, 300 x 4 items of three categories, generalized
#           partial credit: category k (0, 1, 2) has z_k = k a theta - B_k
#           (B_0 = 0), so B_k = -d_k of mirt's "gpcm";
#   pcm_GR  the same data, graded: P(X >= k) = logistic(a theta + B_k), so
#           B_k = d_k of mirt's "graded";
#   el_GR   poLCA's election, 1785 x 12 items of four categories, 9 missing
#           (mirt NA), graded as above;
#   l6_2PL  LSAT6 (1000 x 5), 2PL: P(1) = logistic(a theta + B), B = d.
# The grid: 15 equally spaced nodes on -4 .. 4 with the standard normal
# density at each node, normalised to sum 1 (mirt's customTheta, whose prior
# mirt normalises the same way). Each fit is checked against this script's
# own computation of the marginal likelihood on that grid: the same -2 log L
# at mirt's estimates, and a gradient of about zero there (central
# differences), so that the stored figures are the maximum of this
# likelihood and not mirt's stopping point.
suppressMessages(library(mirt))
files <- "tests/e2e/mml_mirt_grid/files"
nodes <- seq(-4, 4, length.out = 15)
w <- dnorm(nodes) / sum(dnorm(nodes))
readfix <- function(f, k) {
  y <- do.call(rbind, lapply(strsplit(readLines(file.path(files, f)), ""), as.integer))
  stopifnot(ncol(y) == k)
  y[y == 9] <- NA
  colnames(y) <- paste0("ITEM", 1:k)
  y
}
# Category probabilities (rows: categories 0 .. m, columns: nodes) of one
# item from its slope a and intercepts B in the program's parametrisation.
probs <- function(type, a, B) {
  if (type == "gpcm") {
    z <- rbind(0, t(sapply(seq_along(B), function(k) k * a * nodes - B[k])))
    e <- exp(z - rep(apply(z, 2, max), each = nrow(z)))
    return(e / rep(colSums(e), each = nrow(e)))
  }
  s <- rbind(1, t(sapply(B, function(b) plogis(a * nodes + b))), 0)
  s[-nrow(s), , drop = FALSE] - s[-1, , drop = FALSE]
}
m2ll <- function(type, par, y) {
  logL <- matrix(0, nrow(y), length(nodes))
  for (j in seq_len(ncol(y))) {
    P <- probs(type, par[[j]]$a, par[[j]]$B)
    ok <- !is.na(y[, j])
    logL[ok, ] <- logL[ok, ] + log(P[y[ok, j] + 1, , drop = FALSE])
  }
  m <- apply(logL, 1, max)
  -2 * sum(m + log(exp(logL - m) %*% w))
}
sets <- list(list(key = "pcm_GP", data = "pcmdat2.dat", k = 4, type = "gpcm"),
             list(key = "pcm_GR", data = "pcmdat2.dat", k = 4, type = "graded"),
             list(key = "el_GR", data = "election.dat", k = 12, type = "graded"),
             list(key = "l6_2PL", data = "lsat6.dat", k = 5, type = "2PL"))
out <- character(0)
for (s in sets) {
  y <- readfix(s$data, s$k)
  # Categories coded from 0 in the program; election's are 1 .. 4.
  y <- y - min(y, na.rm = TRUE)
  fit <- mirt(y, 1, itemtype = s$type, TOL = 1e-9, verbose = FALSE,
              technical = list(customTheta = matrix(nodes), NCYCLES = 20000))
  stopifnot(extract.mirt(fit, "converged"))
  cf <- coef(fit, simplify = TRUE)$items
  d <- cf[, grep("^d[0-9]*$", colnames(cf)), drop = FALSE]
  if (s$type == "gpcm") d <- -d[, -1, drop = FALSE]  # d0 = 0; B_k = -d_k
  par <- lapply(1:s$k, function(j) list(a = cf[j, "a1"], B = unname(d[j, ])))
  mine <- m2ll(s$type, par, y)
  stopifnot(abs(mine + 2 * logLik(fit)) < 1e-6)
  # Gradient of -2 log L over every slope and intercept at mirt's estimates.
  h <- 1e-5
  grad <- unlist(lapply(1:s$k, function(j) sapply(0:length(par[[j]]$B), function(i) {
    up <- par; dn <- par
    if (i == 0) { up[[j]]$a <- up[[j]]$a + h; dn[[j]]$a <- dn[[j]]$a - h }
    else { up[[j]]$B[i] <- up[[j]]$B[i] + h; dn[[j]]$B[i] <- dn[[j]]$B[i] - h }
    (m2ll(s$type, up, y) - m2ll(s$type, dn, y)) / (2 * h)
  })))
  stopifnot(max(abs(grad)) < 1e-3)
  cat(sprintf("%s: -2 log L %.6f, largest gradient %.1e\n", s$key, mine, max(abs(grad))))
  out <- c(out, sprintf("m2ll %s %.6f", s$key, mine))
  for (j in 1:s$k)
    out <- c(out, paste("item", s$key, j, paste(sprintf("%.6f", c(par[[j]]$a, par[[j]]$B)), collapse = " ")))
}
writeLines(c("# set -2logL | item set j slope B_1 .. B_m (tests/gen/mml_mirt_grid_ref.R)", out),
           file.path(files, "mirt_ref.txt"))
