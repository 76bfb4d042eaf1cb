# likelihood_se_ref.R: reference standard errors of a 2PL model fitted by
# marginal maximum likelihood on simulated data, for the standard-error tests
# of src/likelihood. Writes tests/data/likelihood/se_2pl.txt:
#   line 1: items, patterns
#   then one line per distinct pattern: responses (0/1), frequency
#   then one line per item: b, a at the maximum
#   then one line per item: SE(b), SE(a)
# The model: P(1 | theta) = 1 / (1 + exp(-(a theta - b))), the trait on 15
# nodes equally spaced on -4 .. 4 with weights the normal density times the
# spacing; the maximum by BFGS, the Hessian of -log L by optimHess (finite
# differences of the analytic gradient), SE = sqrt(diag(solve(H))).
set.seed(20261213)
J <- 5; n <- 400
b <- c(-0.8, -0.2, 0.3, 0.7, 1.0); a <- c(0.8, 1.2, 1.0, 1.4, 0.9)
theta <- rnorm(n)
y <- sapply(1:J, function(j) as.integer(runif(n) < 1 / (1 + exp(-(a[j] * theta - b[j])))))
key <- apply(y, 1, paste, collapse = "")
tab <- table(key)
pat <- t(sapply(names(tab), function(s) as.integer(strsplit(s, "")[[1]])))
freq <- as.integer(tab)
h <- 8 / 14
node <- -4 + (0:14) * h
w <- exp(-node^2 / 2) / 2.5066282749176025 * h
prob <- function(x) {  # items by nodes
  bb <- x[seq(1, 2 * J, 2)]; aa <- x[seq(2, 2 * J, 2)]
  1 / (1 + exp(-(outer(aa, node) - bb)))
}
negll <- function(x) {
  P <- prob(x)
  L <- sapply(1:nrow(pat), function(p) {
    f <- apply(P, 2, function(col) prod(ifelse(pat[p, ] == 1, col, 1 - col)))
    sum(f * w)
  })
  -sum(freq * log(L))
}
grad <- function(x) {
  P <- prob(x)
  g <- numeric(2 * J)
  for (p in 1:nrow(pat)) {
    f <- apply(P, 2, function(col) prod(ifelse(pat[p, ] == 1, col, 1 - col)))
    L <- sum(f * w)
    for (j in 1:J) {
      r <- pat[p, j] - P[j, ]  # d log f / d eta
      g[2 * j - 1] <- g[2 * j - 1] - freq[p] * sum(f * w * (-r)) / L
      g[2 * j] <- g[2 * j] - freq[p] * sum(f * w * r * node) / L
    }
  }
  g
}
x0 <- as.vector(rbind(b, a))
fit <- optim(x0, negll, grad, method = "BFGS", control = list(reltol = 1e-14, maxit = 1000))
H <- optimHess(fit$par, negll, grad)
se <- sqrt(diag(solve(H)))
out <- "tests/data/likelihood/se_2pl.txt"
lines <- c(sprintf("%d %d", J, nrow(pat)),
           apply(cbind(pat, freq), 1, paste, collapse = " "),
           sprintf("%.12f %.12f", fit$par[seq(1, 2 * J, 2)], fit$par[seq(2, 2 * J, 2)]),
           sprintf("%.10f %.10f", se[seq(1, 2 * J, 2)], se[seq(2, 2 * J, 2)]))
writeLines(lines, out)
cat("max gradient at the maximum:", max(abs(grad(fit$par))), "\n")
