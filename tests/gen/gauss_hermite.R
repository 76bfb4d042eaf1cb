# Gauss-Hermite nodes and weights for the standard normal: n points from the
# Golub-Welsch eigenproblem of the Jacobi matrix of the Hermite polynomials.
# Sourced by the generators that integrate a normal-ogive likelihood.
gh <- function(n) {
  b <- sqrt(seq_len(n - 1) / 2)
  J <- matrix(0, n, n)
  J[cbind(1:(n - 1), 2:n)] <- b
  J[cbind(2:n, 1:(n - 1))] <- b
  e <- eigen(J, symmetric = TRUE)
  list(x = e$values * sqrt(2), w = e$vectors[1, ]^2)
}
