# The older one-dimensional marginal likelihood on small tables:
#   F = -sum_i f_i log sum_q w_q prod_j p_ij(q),  P = c + (1 - c) / (1 + exp(-a (theta - b)))
# p = P for a response of 1, 1 - P for any other value (0, 2, the missing 999).
# Grid: 7 nodes on -3..3, weights the normal density times the spacing.
# Output: tests/data/legacy/loglik_ref.txt (case name, F).
Q <- 7; h <- 6 / (Q - 1)
theta <- -3 + (0:(Q - 1)) * h
w <- exp(-theta^2 / 2) / 2.5066282749176025 * h
Y <- rbind(c(1, 1, 0, 1), c(0, 0, 0, 0), c(1, 2, 1, 999), c(0, 1, 1, 1), c(1, 1, 1, 1), c(0, 999, 0, 1))
f <- c(3, 5, 2, 4, 1, 2)
b <- c(-0.5, 0.2, 0.8, -1.1)
a <- c(1.2, 0.8, 1.5, 0.6)
F <- function(cc, b, a) {
  tot <- 0
  for (i in 1:nrow(Y)) {
    L <- 0
    for (q in 1:Q) {
      P <- cc + (1 - cc) / (1 + exp(-a * (theta[q] - b)))
      L <- L + w[q] * prod(ifelse(Y[i, ] == 1, P, 1 - P))
    }
    tot <- tot - f[i] * log(L)
  }
  tot
}
out <- c(
  sprintf("2pl %.17g", F(rep(0, 4), b, a)),
  sprintf("3pl %.17g", F(c(0.15, 0.2, 0.1, 0.25), b, a)),
  # item 1: c fixed at FXCE(1) = 0.2 (code -2); item 2: slope FXCE(2) = 1.3 (code -3)
  sprintf("fixed %.17g", F(c(0.2, 0, 0, 0), b, c(a[1], 1.3, a[3], a[4]))))
writeLines(c("# case F (tests/gen/legacy_loglik_ref.R)", out), "tests/data/legacy/loglik_ref.txt")
