# likelihood_groups_hessian.R: the Hessian of the two-group 2PL likelihood in
# the item parameters (equal in both groups) and group 2's latent mean and
# SD, for the numerical-Hessian tests of src/likelihood. Writes
# tests/data/likelihood/groups_hessian.txt:
#   line 1: items, patterns of group 1, patterns of group 2
#   then one line per pattern (group 1's first): responses (0/1), frequency
#   then the parameter vector at the maximum: b1 a1 b2 a2 ... mean2 sd2
#   then the Hessian of -log L there by rows (numDeriv::hessian)
#   then the standard errors sqrt(diag(solve(H)))
# The model as the program computes it: P(1 | theta) = 1/(1 + exp(-(a theta
# - b))), every probability at least 0.001; the trait on 15 nodes equally
# spaced on -4 .. 4 with weights the normal density (constant 2.5066282749176025)
# times the spacing; group 2's nodes are sd * node + mean, its weights the same.
library(numDeriv)
set.seed(20261214)
J <- 5; n <- 300
b <- c(-0.5, -0.1, 0.2, 0.5, 0.8); a <- c(0.7, 0.9, 0.8, 1.0, 0.6)
sim <- function(mu, s) {
  theta <- rnorm(n, mu, s)
  sapply(1:J, function(j) as.integer(runif(n) < 1 / (1 + exp(-(a[j] * theta - b[j])))))
}
patterns <- function(y) {
  tab <- table(apply(y, 1, paste, collapse = ""))
  list(pat = t(sapply(names(tab), function(s) as.integer(strsplit(s, "")[[1]]))),
       freq = as.integer(tab))
}
g1 <- patterns(sim(0, 1)); g2 <- patterns(sim(0.4, 1.1))
h <- 8 / 14
node <- -4 + (0:14) * h
w <- exp(-node^2 / 2) / 2.5066282749176025 * h
group_ll <- function(x, g, nodes) {
  bb <- x[seq(1, 2 * J, 2)]; aa <- x[seq(2, 2 * J, 2)]
  P <- 1 / (1 + exp(-(outer(aa, nodes) - bb)))  # items by nodes
  f <- exp(g$pat %*% log(pmax(P, 0.001)) + (1 - g$pat) %*% log(pmax(1 - P, 0.001)))
  sum(g$freq * log(f %*% w))
}
negll <- function(x) -(group_ll(x, g1, node) + group_ll(x, g2, x[2 * J + 2] * node + x[2 * J + 1]))
x0 <- c(as.vector(rbind(b, a)), 0, 1)
fit <- optim(x0, negll, method = "BFGS", control = list(reltol = 1e-13, maxit = 2000))
fit <- optim(fit$par, negll, method = "Nelder-Mead", control = list(reltol = 1e-15, maxit = 5000))
x <- fit$par
H <- hessian(negll, x, method.args = list(d = 0.01, r = 6))
se <- sqrt(diag(solve(H)))
# Far from the program's cap (a theta - b of 6.9) at every node of both groups.
eta <- outer(x[seq(2, 2 * J, 2)], c(node, x[2 * J + 2] * node + x[2 * J + 1])) - x[seq(1, 2 * J, 2)]
stopifnot(max(abs(eta)) < 6.5)
out <- "tests/data/likelihood/groups_hessian.txt"
lines <- c(sprintf("%d %d %d", J, nrow(g1$pat), nrow(g2$pat)),
           apply(cbind(g1$pat, g1$freq), 1, paste, collapse = " "),
           apply(cbind(g2$pat, g2$freq), 1, paste, collapse = " "),
           paste(sprintf("%.15g", x), collapse = " "),
           apply(H, 1, function(r) paste(sprintf("%.12g", r), collapse = " ")),
           paste(sprintf("%.12g", se), collapse = " "))
writeLines(lines, out)
cat("max |eta|:", max(abs(eta)), " -log L:", fit$value, "\n")
