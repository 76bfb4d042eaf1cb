# mml_ref.R: simulated data of the two end-to-end MML cases and the maximum
# of their marginal likelihood, found independently of the program.
#
# The likelihood is the model's own: the default grid of 15 nodes on -4 .. 4
# with the weights dnorm(node) normalised to sum 1, every item probability
# as its family defines it (each dichotomous category computed directly,
# raised to the smallest normal double only where one underflows), and
# -2 log L = -2 sum over cases of log(sum_q w_q prod_j P_j(y_j | node_q)).
#   2PL:    P(1) = e / (1 + e), e = exp(a theta - b)
#   graded: P(k) = F(k+1) - F(k), F(k) = 1 / (1 + exp(a theta - b_k)),
#           F(0) = 0, F(K) = 1, thresholds b_1 < ... < b_(K-1)
# The maximum is found by optim (BFGS from moment starts, then Nelder-Mead
# and BFGS again from the result) over an unconstrained parameterisation
# (graded thresholds as b_1 and log increments), which leaves the maximum
# value unchanged.
#
# Run from the repository root: Rscript tests/gen/mml_ref.R
# Writes tests/e2e/mml_2pl/files/items.dat, tests/e2e/mml_graded/files/items.dat
# and its two lines of tests/data/estimation/mml_ref.txt (case name and -2 log L).

nodes <- seq(-4, 4, length.out = 15)
w <- dnorm(nodes) * (nodes[2] - nodes[1])
w <- w / sum(w)

case_loglik <- function(prob) {
  # prob: list over items of (cases x nodes) matrices of the observed category
  like <- matrix(1, nrow(prob[[1]]), length(nodes))
  for (p in prob) like <- like * pmax(p, .Machine$double.xmin)
  sum(log(like %*% w))
}

p2pl <- function(a, b, theta, y = 1) plogis(if (y == 1) a * theta - b else b - a * theta)

m2ll_2pl <- function(par, y) {
  J <- ncol(y)
  a <- par[1:J]
  b <- par[J + 1:J]
  prob <- lapply(1:J, function(j) {
    p1 <- p2pl(a[j], b[j], nodes); p0 <- p2pl(a[j], b[j], nodes, 0)
    t(sapply(y[, j], function(yy) if (yy == 1) p1 else p0))
  })
  -2 * case_loglik(prob)
}

graded_probs <- function(a, b, theta) {
  K <- length(b) + 1
  Fk <- sapply(b, function(bk) 1 / (1 + exp(a * theta - bk)))
  Fk <- cbind(0, matrix(Fk, length(theta)), 1)
  Fk[, 2:(K + 1), drop = FALSE] - Fk[, 1:K, drop = FALSE]  # theta x K
}

m2ll_graded <- function(par, y, K) {
  J <- ncol(y)
  prob <- lapply(1:J, function(j) {
    q <- par[(j - 1) * K + 1:K]
    a <- q[1]
    b <- cumsum(c(q[2], exp(q[3:K])))
    P <- graded_probs(a, b, nodes)  # nodes x K
    t(P[, y[, j] + 1, drop = FALSE])
  })
  -2 * case_loglik(prob)
}

maximise <- function(f, start) {
  r <- optim(start, f, method = "BFGS", control = list(maxit = 5000, reltol = 1e-14))
  r <- optim(r$par, f, method = "Nelder-Mead", control = list(maxit = 20000, reltol = 1e-14))
  r <- optim(r$par, f, method = "BFGS", control = list(maxit = 5000, reltol = 1e-14))
  r
}

write_items <- function(y, file) writeLines(apply(y, 1, paste, collapse = ""), file)

set.seed(20261212)

# 2PL: 10 items, 1000 cases.
J <- 10; N <- 1000
a <- runif(J, 0.6, 2.0); b <- runif(J, -1.5, 1.5)
theta <- rnorm(N)
y2 <- sapply(1:J, function(j) as.integer(runif(N) < plogis(a[j] * theta - b[j])))
write_items(y2, "tests/e2e/mml_2pl/files/items.dat")
start <- c(rep(1, J), -qlogis(colMeans(y2)))
r2 <- maximise(function(p) m2ll_2pl(p, y2), start)

# Graded: 6 items with 4 categories (coded 1..4 in the file), 800 cases.
J <- 6; N <- 800; K <- 4
a <- runif(J, 0.8, 2.0)
theta <- rnorm(N)
yg <- sapply(1:J, function(j) {
  bj <- sort(runif(K - 1, -1.5, 1.5)) + c(-0.3, 0, 0.3)
  P <- graded_probs(a[j], bj, theta)
  apply(P, 1, function(p) sample.int(K, 1, prob = p)) - 1
})
write_items(yg + 1, "tests/e2e/mml_graded/files/items.dat")
start <- unlist(lapply(1:J, function(j) {
  cum <- cumsum(tabulate(yg[, j] + 1, K))[1:(K - 1)] / N
  th <- qlogis(cum)
  c(1, th[1], log(pmax(diff(th), 0.05)))
}))
rg <- maximise(function(p) m2ll_graded(p, yg, K), start)

out <- c("# case  -2 log L at the maximum (tests/gen/mml_ref.R, mml_cov_ref.R, R optim)",
         sprintf("mml_2pl %.6f", r2$value),
         sprintf("mml_graded %.6f", rg$value))
# The lines of other generators' cases are kept.
ref <- "tests/data/estimation/mml_ref.txt"
kept <- if (file.exists(ref)) grep("^(#|mml_2pl |mml_graded )", readLines(ref), invert = TRUE, value = TRUE)
writeLines(c(out, kept), ref)
cat(out, sep = "\n")
