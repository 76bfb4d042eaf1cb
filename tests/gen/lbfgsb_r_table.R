# lbfgsb_r_table.R: reference figures of R's optim(method = "L-BFGS-B") for
# the test problems of the bound-constrained solver (src/optim/setulb_test.cpp).
# Run from the repository root:
#   Rscript tests/gen/lbfgsb_r_table.R > tests/data/optim/lbfgsb_r.csv
# Columns: problem, n, f, fcount (evaluations of f and g), convergence code,
# message, the solution (entries joined by ';', only for n <= 25).

rosen <- function(x) {
  i <- seq(1, length(x), by = 2)
  sum(100 * (x[i + 1] - x[i]^2)^2 + (1 - x[i])^2)
}
rosen_g <- function(x) {
  g <- numeric(length(x))
  i <- seq(1, length(x), by = 2)
  t <- x[i + 1] - x[i]^2
  g[i] <- -400 * x[i] * t - 2 * (1 - x[i])
  g[i + 1] <- 200 * t
  g
}
# The 25-variable problem with alternating bounds.
chain <- function(x) {
  n <- length(x)
  4 * (0.25 * (x[1] - 1)^2 + sum((x[2:n] - x[1:(n - 1)]^2)^2))
}
chain_g <- function(x) {
  n <- length(x)
  t <- x[2:n] - x[1:(n - 1)]^2
  g <- numeric(n)
  g[1] <- 2 * (x[1] - 1) - 16 * x[1] * t[1]
  if (n > 2) g[2:(n - 1)] <- 8 * t[1:(n - 2)] - 16 * x[2:(n - 1)] * t[2:(n - 1)]
  g[n] <- 8 * t[n - 1]
  g
}
hs45 <- function(x) 2 - prod(x) / 120
hs45_g <- function(x) -sapply(seq_along(x), function(i) prod(x[-i])) / 120
hs110 <- function(x) sum(log(x - 2)^2 + log(10 - x)^2) - prod(x)^0.2
hs110_g <- function(x) {
  2 * log(x - 2) / (x - 2) - 2 * log(10 - x) / (10 - x) - 0.2 * prod(x)^0.2 / x
}

odd <- seq_len(25) %% 2 == 1
problems <- list(
  list(name = "rosenbrock", x0 = c(-1.2, 1), f = rosen, g = rosen_g, l = -Inf, u = Inf),
  list(name = "extended_rosenbrock_1000", x0 = rep(c(-1.2, 1), 500), f = rosen, g = rosen_g,
       l = -Inf, u = Inf),
  list(name = "chain25", x0 = rep(3, 25), f = chain, g = chain_g,
       l = ifelse(odd, 1, -100), u = rep(100, 25)),
  list(name = "hs2", x0 = c(-2, 1), f = rosen, g = rosen_g, l = c(-Inf, 1.5), u = Inf),
  list(name = "hs2_right", x0 = c(2, 1), f = rosen, g = rosen_g, l = c(-Inf, 1.5), u = Inf),
  list(name = "hs45", x0 = rep(2, 5), f = hs45, g = hs45_g, l = rep(0, 5), u = 1:5),
  list(name = "hs110", x0 = rep(9, 10), f = hs110, g = hs110_g, l = 2.001, u = 9.999),
  list(name = "rosenbrock_fixed", x0 = c(-1.2, 0.5), f = rosen, g = rosen_g,
       l = c(-Inf, 0.5), u = c(Inf, 0.5))
)

cat("problem,n,f,fcount,convergence,message,x\n")
for (p in problems) {
  r <- optim(p$x0, p$f, p$g, method = "L-BFGS-B", lower = p$l, upper = p$u,
             control = list(factr = 1e7, pgtol = 1e-5, lmm = 5, maxit = 10000))
  x <- if (length(p$x0) <= 25) paste(sprintf("%.17g", r$par), collapse = ";") else ""
  cat(sprintf("%s,%d,%.17g,%d,%d,%s,%s\n", p$name, length(p$x0), r$value, r$counts[1],
              r$convergence, r$message, x))
}
