# mml_group_covariate_ref.R: the maximum of a graded model in two groups
# with a subject covariate, found independently of the program in base R.
#
# The model as the user docs state it: graded items, P(X >= k) = 1/(1 +
# exp(-((a_j + gamma x) theta + B_jk))) (docs/outputs.md, the families;
# docs/model-file.md, SC: gamma x added to every slope), the item
# parameters equal in both groups (CONSTRAINTS GX$XA1; GX$XB1; .. GX$XB4;)
# and one gamma; theta standard normal in group 1 and of mean mu and SD
# sigma in group 2, each group on the default grid of 15 nodes on -4 .. 4
# moved to its mean and SD (mean + SD node) with the weights the normal
# density at the nodes, summing to 1 (docs/model-file.md, Groups;
# docs/outputs.md, -2 LOG LIKELIHOOD FUNCTION). Responses are
# coded as the program codes them: the codes an item takes in the data, in
# ascending order, become its categories 0, 1, ...
#
# The maximum of log L is found by optim (BFGS, central-difference gradient,
# the intercepts as the first and the logarithms of the gaps, restarted from
# its end); the standard errors are the roots of the diagonal of the inverse
# of the central-difference Hessian of -log L in the listed parameters (a_j,
# B_jk, mu, sigma, gamma).
#
# Run from the repository root: Rscript tests/gen/mml_group_covariate_ref.R
# Reads tests/e2e/group_subject_covariate/files/ds14.dat; writes
# tests/e2e/group_subject_covariate/ref.txt: "m2ll value", then per item j
# "j a se(a) B_1 se ... B_K-1 se", then "mean", "sd" and "gamma", each with
# its value and s.e.

dat <- readLines("tests/e2e/group_subject_covariate/files/ds14.dat")
col <- function(k) as.integer(substr(dat, k, k))
items <- c(2, 4, 5, 7, 9, 12, 13)
y <- sapply(items, function(k) { v <- col(k); match(v, sort(unique(v))) - 1L })
grp <- col(15)
x <- as.numeric(substr(dat, 16, 17))
K <- apply(y, 2, max) + 1
J <- ncol(y)
Q <- 15
h <- 8 / (Q - 1)
nodes <- -4 + (0:(Q - 1)) * h
wq <- exp(-nodes^2 / 2) / 2.5066282749176025 * h
wq <- wq / sum(wq)
groups <- sort(unique(grp))

# The listed parameters: per item a and B_1 .. B_K-1; group 2's mean and
# SD; gamma last.
nat_index <- function() {
  idx <- list(); p <- 0
  for (j in 1:J) {
    idx[[j]] <- list(j = j, a = p + 1, B = p + 1 + seq_len(K[j] - 1))
    p <- p + K[j]
  }
  list(items = idx, mean = p + 1, sd = p + 2, gamma = p + 3, n = p + 3)
}
NI <- nat_index()

m2ll <- function(nat) {
  gam <- nat[NI$gamma]
  total <- 0
  if (!(nat[NI$sd] > 0)) return(1e10)
  for (g in seq_along(groups)) {
    rows <- which(grp == groups[g])
    th <- if (g == 1) nodes else nat[NI$mean] + nat[NI$sd] * nodes
    logl <- matrix(0, length(rows), Q)
    for (it in NI$items) {
      j <- it$j
      a <- nat[it$a] + gam * x[rows]
      Bk <- nat[it$B]
      eta <- outer(a, th)
      # P(X >= k), k = 0 .. K: 1, the logistic at each intercept, 0
      cum <- lapply(0:K[j], function(k) {
        if (k == 0) return(matrix(1, length(rows), Q))
        if (k == K[j]) return(matrix(0, length(rows), Q))
        plogis(eta + Bk[k])
      })
      yj <- y[rows, j]
      P <- matrix(0, length(rows), Q)
      for (k in 0:(K[j] - 1)) {
        sel <- yj == k
        P[sel, ] <- cum[[k + 1]][sel, , drop = FALSE] - cum[[k + 2]][sel, , drop = FALSE]
      }
      if (any(!(P > 0))) return(1e10)
      logl <- logl + log(P)
    }
    top <- apply(logl, 1, max)
    total <- total + sum(log(as.vector(exp(logl - top) %*% wq)) + top)
  }
  -2 * total
}

# Free form: B_1 and the log gaps B_k-1 - B_k.
to_nat <- function(free) {
  nat <- free
  for (it in NI$items) {
    b <- free[it$B]
    if (length(b) > 1) b <- cumsum(c(b[1], -exp(b[-1])))
    nat[it$B] <- b
  }
  nat
}
f_free <- function(free) m2ll(to_nat(free))
num_grad <- function(f, p, e = 1e-5) sapply(seq_along(p), function(i) {
  d <- rep(0, length(p)); d[i] <- e
  (f(p + d) - f(p - d)) / (2 * e)
})
start <- numeric(NI$n)
for (it in NI$items) {
  start[it$a] <- 1
  start[it$B] <- c(1.5, rep(log(1), length(it$B) - 1))
}
start[NI$mean] <- 0
start[NI$sd] <- 1
start[NI$gamma] <- 0
r <- optim(start, f_free, function(p) num_grad(f_free, p), method = "BFGS",
           control = list(maxit = 5000, reltol = 1e-14))
r <- optim(r$par, f_free, function(p) num_grad(f_free, p), method = "BFGS",
           control = list(maxit = 5000, reltol = 1e-15))
nat <- to_nat(r$par)
g <- num_grad(m2ll, nat)
cat(sprintf("-2 log L %.4f, largest gradient %.2g\n", r$value, max(abs(g))))
stopifnot(max(abs(g)) < 1e-2)

# Hessian of -log L = m2ll / 2 in the listed parameters.
n <- length(nat)
H <- matrix(0, n, n)
e <- 1e-4
for (i in 1:n) {
  d <- rep(0, n); d[i] <- e
  H[i, ] <- (num_grad(m2ll, nat + d) - num_grad(m2ll, nat - d)) / (2 * e) / 2
}
H <- (H + t(H)) / 2
se <- sqrt(diag(solve(H)))

out <- sprintf("m2ll %.4f", r$value)
for (it in NI$items) {
  fig <- c(nat[it$a], se[it$a], as.vector(rbind(nat[it$B], se[it$B])))
  out <- c(out, paste(it$j, paste(sprintf("%.4f", fig), collapse = " ")))
}
for (k in c("mean", "sd", "gamma"))
  out <- c(out, sprintf("%s %.5f %.5f", k, nat[NI[[k]]], se[NI[[k]]]))
writeLines(c("# (tests/gen/mml_group_covariate_ref.R) m2ll; item a se B_k se ...; mean, sd, gamma", out),
           "tests/e2e/group_subject_covariate/ref.txt")
