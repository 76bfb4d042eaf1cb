# mml_newton_ref.R: simulated sets for the unconstrained minimiser, sequential
# quadratic programming and data without a finite maximum, and the maximum of
# the program's marginal likelihood for each, found independently of the
# program.
#
# The likelihood is the program's own (as in mml_ref.R): the default grid of
# 15 nodes on -4 .. 4 with weights dnorm(node) * spacing, every item
# probability raised to 0.001 when below it, the dichotomous probability of
# a correct answer capped at exactly 1 when exp(z - b) exceeds 1000, and
# -2 log L = -2 sum over the distinct patterns of f log(sum_q w_q prod_j
# P_j(y_j | node_q)).
#   2PL/3PL: P(1) = c + (1 - c) e / (1 + e), e = exp(a theta - b)
#   graded:  the logit a theta + B_k, B_1 > ... > B_(K-1)
# Each maximum is the best of optim (BFGS, Nelder-Mead, BFGS) from several
# starts over an unconstrained parameterisation (graded thresholds as the
# first and log increments; a lower asymptote by L-BFGS-B within its
# bounds).
#
# Run from the repository root: Rscript tests/gen/mml_newton_ref.R
# Writes the data of tests/e2e/mml_uncmin_graded, mml_sqp_2pl and
# mml_no_maximum, their lines of tests/data/estimation/mml_ref.txt and the
# estimates in tests/data/estimation/mml_<case>_par.txt.
nodes <- seq(-4, 4, length.out = 15)
w <- dnorm(nodes) * (nodes[2] - nodes[1])
w <- w / sum(w)  # the grid's weights sum to 1

patterns <- function(y) {
  key <- apply(y, 1, paste, collapse = ",")
  tab <- table(key)
  list(y = t(sapply(names(tab), function(s) as.integer(strsplit(s, ",")[[1]]))),
       f = as.vector(tab))
}
m2ll_cases <- function(probs, pt) {
  # probs: per item a (nodes x categories) matrix of floored probabilities
  like <- matrix(1, nrow(pt$y), length(nodes))
  for (j in seq_along(probs)) like <- like * t(probs[[j]][, pt$y[, j] + 1, drop = FALSE])
  -2 * sum(pt$f * log(like %*% w))
}
p3pl <- function(a, b, c) {
  e <- exp(a * nodes - b)
  p <- c + (1 - c) * plogis(log(e))
  pmax(cbind(1 - p, p), .Machine$double.xmin)
}
graded <- function(a, B) {
  K <- length(B) + 1
  S <- cbind(1, sapply(B, function(Bk) plogis(a * nodes + Bk)), 0)
  pmax(S[, 1:K, drop = FALSE] - S[, 2:(K + 1), drop = FALSE], .Machine$double.xmin)
}
maximise <- function(fn, start) {
  r <- optim(start, fn, method = "BFGS", control = list(maxit = 5000, reltol = 1e-15))
  r <- optim(r$par, fn, method = "Nelder-Mead", control = list(maxit = 20000, reltol = 1e-15))
  optim(r$par, fn, method = "BFGS", control = list(maxit = 5000, reltol = 1e-15))
}
best <- function(fn, starts) {
  rs <- lapply(starts, function(s) maximise(fn, s))
  cat(" starts:", sprintf("%.6f", sapply(rs, function(r) r$value)), "\n")
  rs[[which.min(sapply(rs, function(r) r$value))]]
}
write_items <- function(y, file) writeLines(apply(y, 1, paste, collapse = ""), file)
refs <- list()
write_par <- function(case, title, par)
  writeLines(c(paste("#", title, "(tests/gen/mml_newton_ref.R)"), sprintf("%.6f", par)),
             sprintf("tests/data/estimation/%s_par.txt", case))

# 2PL in the program's form: per item (a, B) of the logit a theta + B.
fit_2pl <- function(y) {
  pt <- patterns(y)
  J <- ncol(y)
  fn <- function(p) m2ll_cases(lapply(1:J, function(j) p3pl(p[j], -p[J + j], 0)), pt)
  starts <- lapply(c(0.5, 1, 2), function(a0) c(rep(a0, J), qlogis(colMeans(y))))
  r <- best(fn, starts)
  list(value = r$value, par = as.vector(rbind(r$par[1:J], r$par[J + 1:J])))
}

# 1. Graded, 6 items with 4 categories, 1500 cases (coded 1..4).
set.seed(3)
J <- 6; N <- 1500; K <- 4
a <- runif(J, 0.8, 2.5)
theta <- rnorm(N)
y <- sapply(1:J, function(j) {
  bj <- sort(runif(K - 1, -2, 2)) + c(-0.3, 0, 0.3)
  P <- cbind(1, sapply(-bj, function(Bk) plogis(a[j] * theta + Bk)), 0)
  P <- P[, 1:K] - P[, 2:(K + 1)]
  apply(P, 1, function(p) sample.int(K, 1, prob = p)) - 1
})
write_items(y + 1, "tests/e2e/mml_uncmin_graded/files/items.dat")
pt <- patterns(y)
fn <- function(p) m2ll_cases(lapply(1:J, function(j) {
  q <- p[(j - 1) * K + 1:K]
  graded(q[1], -cumsum(c(q[2], exp(q[3:K]))))
}), pt)
starts <- lapply(c(0.7, 1.3, 2.2), function(a0) unlist(lapply(1:J, function(j) {
  th <- qlogis(pmin(pmax(cumsum(tabulate(y[, j] + 1, K))[1:(K - 1)] / N, 1e-3), 1 - 1e-3))
  c(a0, th[1], log(pmax(diff(th), 0.05)))
})))
r <- best(fn, starts)
refs$mml_uncmin_graded <- r$value
write_par("mml_uncmin_graded", "per item a, B_1, B_2, B_3 at the maximum",
          unlist(lapply(1:J, function(j) {
            q <- r$par[(j - 1) * K + 1:K]
            c(q[1], -cumsum(c(q[2], exp(q[3:K]))))
          })))

# 2. Plain 2PL sets: 10 items x 2000 cases, 5 items x 1000 cases.
for (s in list(list(J = 10, N = 2000, seed = 20261234, key = "mml_sqp_2pl10", file = "items10.dat"),
               list(J = 5, N = 1000, seed = 2, key = "mml_sqp_2pl5", file = "items5.dat"))) {
  set.seed(s$seed)
  a <- runif(s$J, 0.6, 2.0); b <- runif(s$J, -1.5, 1.5)
  theta <- rnorm(s$N)
  y <- sapply(1:s$J, function(j) as.integer(runif(s$N) < plogis(a[j] * theta - b[j])))
  write_items(y, file.path("tests/e2e/mml_sqp_2pl/files", s$file))
  f <- fit_2pl(y)
  refs[[s$key]] <- f$value
  write_par(s$key, "per item a, B at the maximum", f$par)
}

# 3. No finite maximum.
# (a) 2PL, 6 items x 600 cases, item 4 answered 1 by every case: its factor
# tends to 1, so the supremum of the likelihood is that of the other five
# items alone.
set.seed(20261225)
J <- 6; N <- 600
a <- runif(J, 0.8, 2.0); b <- runif(J, -1, 1)
theta <- rnorm(N)
y <- sapply(1:J, function(j) as.integer(runif(N) < plogis(a[j] * theta - b[j])))
y[, 4] <- 1
write_items(y, "tests/e2e/mml_no_maximum/files/onecat.dat")
f <- fit_2pl(y[, -4])
refs$mml_onecat_sup <- f$value
# (b) 3PL, 8 items x 1000 cases, simulated without guessing: the likelihood
# of several items rises as their lower asymptotes fall, so the maximum
# lies where they are 0, on the bound of the asymptote's range [0, 0.99]
# (mirt's maximum too: tests/gen/mml_3pl_mirt.R).
set.seed(20261226)
J <- 8; N <- 1000
a <- runif(J, 1.0, 2.0); b <- runif(J, -1, 1)
theta <- rnorm(N)
y <- sapply(1:J, function(j) as.integer(runif(N) < plogis(a[j] * theta - b[j])))
write_items(y, "tests/e2e/mml_no_maximum/files/guess.dat")
pt <- patterns(y)
fn <- function(p) m2ll_cases(lapply(1:J, function(j) p3pl(p[j], -p[J + j], p[2 * J + j])), pt)
rs <- lapply(c(0.05, 0.15, 0.3), function(c0) {
  start <- c(rep(1.2, J), qlogis(colMeans(y)), rep(c0, J))
  optim(start, fn, method = "L-BFGS-B", lower = c(rep(-Inf, 2 * J), rep(0, J)),
        upper = c(rep(Inf, 2 * J), rep(0.99, J)), control = list(maxit = 5000, factr = 1, pgtol = 0))
})
cat(" starts:", sprintf("%.6f", sapply(rs, function(r) r$value)), "\n")
r <- rs[[which.min(sapply(rs, function(r) r$value))]]
refs$mml_guess_max <- r$value
write_par("mml_guess_max", "per item c, a, B at the maximum",
          as.vector(rbind(r$par[2 * J + 1:J], r$par[1:J], r$par[J + 1:J])))
cat(" lower asymptotes:", sprintf("%.4f", r$par[2 * J + 1:J]), "\n")

ref <- "tests/data/estimation/mml_ref.txt"
lines <- readLines(ref)
lines <- lines[!(sub(" .*", "", lines) %in% names(refs))]
new <- sprintf("%s %.6f", names(refs), unlist(refs))
writeLines(c(lines, new), ref)
cat(new, sep = "\n")
