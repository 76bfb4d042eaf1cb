# Reference figures for tests/e2e/graded_fixed_thresholds: four graded items
# of six categories drawn by a fixed seed (800 cases, one normal trait), and
# the maximum of the stated model with intercepts fixed by CONSTRAINTS
# ($2B1=2.2; $2B5=-2.0; $3B2=1.0;: item 2's three middle intercepts between
# two fixed ones, item 3's free ones on both sides of a fixed one), from the
# docs' formulas: P(y >= k) = plogis(a theta + B_k), the grid of 15 points
# on -4..4 with normal weights normalised to 1; maximised by R's BFGS from
# starts of its own (a run from its end to polish).
# Run from the repository root:
#   Rscript tests/gen/graded_fixed_thresholds_ref.R
# It writes tests/e2e/graded_fixed_thresholds/files/k6.dat and
# tests/data/estimation/graded_fixed_thresholds_ref.txt, lines "key value":
# m2ll, and a<j>, B<j>_<k> of every item at the maximum.
set.seed(7)
n <- 800
th <- rnorm(n)
a <- c(1.2, 0.9, 1.5, 1.1)
B <- rbind(c(2.5, 1.2, 0.2, -0.8, -2), c(2, 1, 0, -1, -2.2), c(3, 1.5, 0.5, -0.5, -1.5),
           c(1.8, 0.9, -0.1, -1.1, -2.4))
y <- sapply(1:4, function(j) {
  p <- plogis(outer(th, B[j, ], function(t, b) a[j] * t + b))
  rowSums(runif(n) < p)
})
writeLines(apply(y, 1, paste, collapse = ""), "tests/e2e/graded_fixed_thresholds/files/k6.dat")
z <- seq(-4, 4, length.out = 15)
w <- dnorm(z)
w <- w / sum(w)
fixed <- list(rep(NA, 5), c(2.2, NA, NA, NA, -2.0), c(NA, 1.0, NA, NA, NA), rep(NA, 5))
np <- sapply(fixed, function(f) 1 + sum(is.na(f)))
unpack <- function(x) {
  out <- list()
  i <- 0
  for (j in 1:4) {
    Bj <- fixed[[j]]
    Bj[is.na(Bj)] <- x[i + 1 + seq_len(sum(is.na(Bj)))]
    out[[j]] <- list(a = x[i + 1], B = Bj)
    i <- i + np[j]
  }
  out
}
f <- function(x) {
  P <- unpack(x)
  LL <- matrix(0, nrow(y), length(z))
  for (j in 1:4) {
    cum <- cbind(1, plogis(outer(z, P[[j]]$B, function(t, b) P[[j]]$a * t + b)), 0)
    pr <- cum[, 1:6] - cum[, 2:7]
    if (any(pr <= 0)) return(1e10)  # intercepts out of order: no likelihood
    LL <- LL + t(log(pr))[y[, j] + 1, ]
  }
  -2 * sum(log(exp(LL) %*% w))
}
x0 <- c(1, 2, 1, 0, -1, -2, 1, 1.5, 0.5, -0.5, 1, 2, 0, -1, -2, 1, 2, 1, 0, -1, -2)
o <- optim(x0, f, method = "BFGS", control = list(maxit = 3000, reltol = 1e-14))
o <- optim(o$par, f, method = "BFGS", control = list(maxit = 3000, reltol = 1e-15))
P <- unpack(o$par)
out <- sprintf("m2ll %.4f", o$value)
for (j in 1:4) {
  out <- c(out, sprintf("a%d %.5f", j, P[[j]]$a))
  out <- c(out, sprintf("B%d_%d %.5f", j, 1:5, P[[j]]$B))
}
writeLines(out, "tests/data/estimation/graded_fixed_thresholds_ref.txt")
