# Multivariate normal densities and a box probability from mvtnorm
# (r-cran-mvtnorm), for the tests of DMVNORM and ADAPT.
# Run from the checkout: Rscript tests/gen/mcem_mvnorm.R > tests/data/MCEM/mvnorm.txt
library(mvtnorm)
mu <- c(0.2, -0.1, 0.3)
S <- matrix(c(1, 0.3, 0.2, 0.3, 1.5, -0.4, 0.2, -0.4, 0.8), 3)
cat("# mean", mu, "\n# sigma by columns", S, "\n")
for (x in list(c(0, 0, 0), c(0.2, -0.1, 0.3), c(1.5, -2, 0.7))) {
  cat(sprintf("density %.17g %.17g %.17g %.17g\n", x[1], x[2], x[3], dmvnorm(x, mu, S)))
}
set.seed(1)
lo <- c(-1, -0.5, -2); up <- c(1, 2, 0.3)
p <- pmvnorm(lo, up, mu, sigma = S, algorithm = GenzBretz(maxpts = 2e6, abseps = 1e-9))
cat(sprintf("box %.17g %.17g %.17g %.17g %.17g %.17g %.17g %.3g\n", lo[1], lo[2], lo[3],
            up[1], up[2], up[3], p, attr(p, "error")))
