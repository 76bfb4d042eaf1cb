# mml_ceiling_ref.R: the maxima of the 2PL likelihood on ceiling sets, for
# the end-to-end case mml_ceiling: 250 cases of an ordinary 2PL test and
# 3000 cases right on all 10 items.
#
#   c8182, c8184  two sets drawn in R, kept as counts of their patterns in
#                 tests/e2e/mml_ceiling/files/<set>.cnt
#   s5, s9, s13   tests/gen/verdict_sets.awk, M=2PL N=250 J=10 A=3000 with
#                 seeds 5, 9 and 13
#
# The likelihood is the program's: P(1 | theta) = plogis(a theta + B), the
# default 15 nodes on -4 .. 4 with the normal density's weights normalised
# to sum 1. Its maxima lie where the steep items' curves cut the grid between
# neighbouring nodes, so it has several; the best is sought from 25 random
# starts (optim's L-BFGS-B with the analytic gradient, slopes in
# [0.01, 60], then BFGS from the best end). mirt 1.41 on the same nodes
# (customTheta) gives its EM's end from its own start values and from the
# best point (which stays there when the best is a maximum of mirt's
# likelihood too).
#
# Run from the repository root: Rscript tests/gen/mml_ceiling_ref.R
# Writes tests/data/estimation/mml_ceiling_ref.txt: set, the best -2 log L,
# its largest slope, mirt's -2 log L from its start and from the best.
suppressMessages(library(mirt))
theta <- seq(-4, 4, length.out = 15)
wq <- dnorm(theta)
wq <- wq / sum(wq)

read_counts <- function(file) {
  l <- strsplit(readLines(file), " ")
  rep(sapply(l, `[`, 2), as.integer(sapply(l, `[`, 1)))
}
draw <- function(seed) {
  system(sprintf("awk -v M=2PL -v seed=%d -v N=250 -v J=10 -v K=2 -v A=3000 -f tests/gen/verdict_sets.awk",
                 seed), intern = TRUE)
}
rows <- function(lines) t(sapply(strsplit(lines, ""), as.integer))

# par: B_1..B_J, a_1..a_J; the patterns y with counts n.
minus_ll <- function(par, y, n) {
  J <- ncol(y)
  eta <- outer(theta, par[J + 1:J]) + matrix(par[1:J], 15, J, byrow = TRUE)
  L <- y %*% t(-log1p(exp(-eta))) + (1 - y) %*% t(-log1p(exp(eta)))
  m <- apply(L, 1, max)
  -sum(n * (m + log(exp(L - m) %*% wq)))
}
gradient <- function(par, y, n) {
  J <- ncol(y)
  eta <- outer(theta, par[J + 1:J]) + matrix(par[1:J], 15, J, byrow = TRUE)
  L <- y %*% t(-log1p(exp(-eta))) + (1 - y) %*% t(-log1p(exp(eta)))
  W <- exp(L - apply(L, 1, max)) * matrix(wq, nrow(L), 15, byrow = TRUE)
  W <- W / rowSums(W) * n
  res <- t(W) %*% y - colSums(W) * plogis(eta)
  -c(colSums(res), colSums(res * theta))
}

best_maximum <- function(y, n) {
  J <- ncol(y)
  set.seed(1)
  best <- NULL
  for (k in 1:25) {
    start <- c(rnorm(J, 3, 3), runif(J, 0.3, 10))
    r <- optim(start, minus_ll, gradient, y = y, n = n, method = "L-BFGS-B",
               lower = c(rep(-Inf, J), rep(0.01, J)), upper = c(rep(Inf, J), rep(60, J)),
               control = list(maxit = 5000, factr = 1e3))
    if (is.null(best) || r$value < best$value) best <- r
  }
  r <- optim(best$par, minus_ll, gradient, y = y, n = n, method = "BFGS",
             control = list(maxit = 5000, reltol = 1e-15))
  if (r$value < best$value && max(r$par[J + 1:J]) <= 60) best <- r
  best
}

mirt_fit <- function(X, start = NULL) {
  colnames(X) <- paste0("I", seq_len(ncol(X)))
  tech <- list(customTheta = matrix(theta), NCYCLES = 50000)
  v <- mirt(X, 1, itemtype = "2PL", pars = "values", technical = tech)
  if (!is.null(start)) {
    J <- ncol(X)
    v$value[v$name == "d"] <- start[1:J]
    v$value[v$name == "a1"] <- start[J + 1:J]
  }
  m <- mirt(X, 1, itemtype = "2PL", pars = v, verbose = FALSE, TOL = 1e-8, technical = tech)
  -2 * extract.mirt(m, "logLik")
}

sets <- list(c8182 = read_counts("tests/e2e/mml_ceiling/files/c8182.cnt"),
             c8184 = read_counts("tests/e2e/mml_ceiling/files/c8184.cnt"),
             s5 = draw(5), s9 = draw(9), s13 = draw(13))
out <- sprintf("# mirt %s, tests/gen/mml_ceiling_ref.R: set, best -2 log L, its largest slope, mirt from its start, mirt from the best",
               packageVersion("mirt"))
for (name in names(sets)) {
  X <- rows(sets[[name]])
  key <- apply(X, 1, paste, collapse = "")
  first <- !duplicated(key)
  y <- X[first, , drop = FALSE]
  n <- as.vector(table(key)[key[first]])
  b <- best_maximum(y, n)
  out <- c(out, sprintf("%s %.3f %.1f %.3f %.3f", name, 2 * b$value, max(b$par[ncol(y) + 1:ncol(y)]),
                        mirt_fit(X), mirt_fit(X, b$par)))
}
writeLines(out, "tests/data/estimation/mml_ceiling_ref.txt")
