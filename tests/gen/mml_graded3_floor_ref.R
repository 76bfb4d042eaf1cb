# mml_graded3_floor_ref.R: a three-category graded set on which a 0.001
# floor of the item probabilities would bind (10 items, the lowest category rare,
# steep slopes, 3000 cases), and the maximum of the program's marginal
# likelihood for it, found independently of the program: the likelihood of
# mml_graded_floor_ref.R (default grid of 15 nodes on -4 .. 4, weights
# dnorm(node) normalised to sum 1, every category probability the model's
# own), over
# the distinct patterns with their frequencies; optim (BFGS, Nelder-Mead,
# BFGS) from three starts, the best kept.
#
# Run from the repository root: Rscript tests/gen/mml_graded3_floor_ref.R
# Writes tests/e2e/mml_graded3_floor/files/items.dat, the line
# "mml_graded3_floor" of tests/data/estimation/mml_ref.txt and the estimates
# (per item a, then B_1, B_2 of the logit a theta + B_k) in
# tests/data/estimation/mml_graded3_floor_par.txt.
nodes <- seq(-4, 4, length.out = 15)
w <- dnorm(nodes) * (nodes[2] - nodes[1])
w <- w / sum(w)  # the grid's weights sum to 1
graded_probs <- function(a, b, theta) {
  K <- length(b) + 1
  Fk <- sapply(b, function(bk) 1 / (1 + exp(a * theta - bk)))
  Fk <- cbind(0, matrix(Fk, length(theta)), 1)
  Fk[, 2:(K + 1), drop = FALSE] - Fk[, 1:K, drop = FALSE]
}
m2ll <- function(par, y, f, K) {
  J <- ncol(y)
  like <- matrix(1, nrow(y), length(nodes))
  for (j in 1:J) {
    q <- par[(j - 1) * K + 1:K]
    b <- cumsum(c(q[2], exp(q[3:K])))
    P <- graded_probs(q[1], b, nodes)
    like <- like * pmax(t(P[, y[, j] + 1, drop = FALSE]), .Machine$double.xmin)
  }
  -2 * sum(f * log(like %*% w))
}
maximise <- function(fn, start) {
  r <- optim(start, fn, method = "BFGS", control = list(maxit = 5000, reltol = 1e-15))
  r <- optim(r$par, fn, method = "Nelder-Mead", control = list(maxit = 20000, reltol = 1e-15))
  r <- optim(r$par, fn, method = "BFGS", control = list(maxit = 5000, reltol = 1e-15))
  r
}
set.seed(20261217)
J <- 10; N <- 3000; K <- 3
a <- runif(J, 1.2, 2.8)
theta <- rnorm(N)
y <- sapply(1:J, function(j) {
  bj <- c(-3.4, runif(1, -0.5, 1.0)) + runif(1, -0.3, 0.3)
  P <- graded_probs(a[j], bj, theta)
  apply(P, 1, function(p) sample.int(K, 1, prob = p)) - 1
})
writeLines(apply(y + 1, 1, paste, collapse = ""), "tests/e2e/mml_graded3_floor/files/items.dat")
key <- apply(y, 1, paste, collapse = "")
tab <- table(key)
yp <- t(sapply(names(tab), function(s) as.integer(strsplit(s, "")[[1]])))
fp <- as.vector(tab)
fn <- function(p) m2ll(p, yp, fp, K)
starts <- lapply(c(0.8, 1.5, 2.5), function(a0) unlist(lapply(1:J, function(j) {
  cum <- cumsum(tabulate(y[, j] + 1, K))[1:(K - 1)] / N
  th <- qlogis(pmin(pmax(cum, 1e-3), 1 - 1e-3))
  c(a0, th[1], log(pmax(diff(th), 0.05)))
})))
rs <- lapply(starts, function(s) maximise(fn, s))
r <- rs[[which.min(sapply(rs, function(x) x$value))]]
# The program's form: slope a, intercepts B_k = -b_k of the logit a theta + B.
par <- unlist(lapply(1:J, function(j) {
  q <- r$par[(j - 1) * K + 1:K]
  c(q[1], -cumsum(c(q[2], exp(q[3:K]))))
}))
# How far below the floor the fitted category probabilities reach.
low <- min(sapply(1:J, function(j) {
  q <- r$par[(j - 1) * K + 1:K]
  min(graded_probs(q[1], cumsum(c(q[2], exp(q[3:K]))), nodes))
}))
ref <- "tests/data/estimation/mml_ref.txt"
lines <- readLines(ref)
lines <- c(lines[!grepl("^mml_graded3_floor ", lines)], sprintf("mml_graded3_floor %.6f", r$value))
writeLines(lines, ref)
writeLines(c("# per item a, B_1, B_2 at the maximum (tests/gen/mml_graded3_floor_ref.R)",
             sprintf("%.6f", par)), "tests/data/estimation/mml_graded3_floor_par.txt")
cat(sprintf("mml_graded3_floor %.6f (starts %s), smallest probability %.2e\n", r$value,
            paste(sprintf("%.6f", sapply(rs, function(x) x$value)), collapse = " "), low))
print(table(y))
