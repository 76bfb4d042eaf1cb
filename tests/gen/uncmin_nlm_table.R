# uncmin_nlm_table.R: reference figures of R's nlm (a line-search UNCMIN
# with BFGS secant updates) on the classic unconstrained test problems, for
# the minimiser's tests (src/optim/optif9_test.cpp), with numerical and with
# analytic gradients. Run from the repository root:
#   Rscript tests/gen/uncmin_nlm_table.R > tests/data/optim/uncmin_nlm.csv
# Settings: ndigit 12, gradtol 1e-6, steptol 1e-6, iterlim 500, typsize 1,
# fscale 1, stepmax max(1000 |x0|, 1000) (1e7 for Brown's badly scaled
# problem, whose minimiser lies 1e6 away). Columns: problem, analytic gradient (0/1),
# minimum, termination code, iterations, the estimate (entries joined by ';').

rosen <- function(x) 100 * (x[2] - x[1]^2)^2 + (1 - x[1])^2
rosen_g <- function(x) c(-400 * x[1] * (x[2] - x[1]^2) - 2 * (1 - x[1]), 200 * (x[2] - x[1]^2))

powell <- function(x)
  (x[1] + 10 * x[2])^2 + 5 * (x[3] - x[4])^2 + (x[2] - 2 * x[3])^4 + 10 * (x[1] - x[4])^4
powell_g <- function(x) {
  a <- x[1] + 10 * x[2]; b <- x[3] - x[4]; c <- x[2] - 2 * x[3]; d <- x[1] - x[4]
  c(2 * a + 40 * d^3, 20 * a + 4 * c^3, 10 * b - 8 * c^3, -10 * b - 40 * d^3)
}

wood <- function(x)
  100 * (x[2] - x[1]^2)^2 + (1 - x[1])^2 + 90 * (x[4] - x[3]^2)^2 + (1 - x[3])^2 +
    10.1 * ((x[2] - 1)^2 + (x[4] - 1)^2) + 19.8 * (x[2] - 1) * (x[4] - 1)
wood_g <- function(x) c(
  -400 * x[1] * (x[2] - x[1]^2) - 2 * (1 - x[1]),
  200 * (x[2] - x[1]^2) + 20.2 * (x[2] - 1) + 19.8 * (x[4] - 1),
  -360 * x[3] * (x[4] - x[3]^2) - 2 * (1 - x[3]),
  180 * (x[4] - x[3]^2) + 20.2 * (x[4] - 1) + 19.8 * (x[2] - 1))

theta <- function(x1, x2) {
  t <- atan(x2 / x1) / (2 * pi)
  if (x1 < 0) t + 0.5 else t
}
helix <- function(x) {
  r <- sqrt(x[1]^2 + x[2]^2)
  100 * ((x[3] - 10 * theta(x[1], x[2]))^2 + (r - 1)^2) + x[3]^2
}
helix_g <- function(x) {
  r2 <- x[1]^2 + x[2]^2; r <- sqrt(r2)
  t <- x[3] - 10 * theta(x[1], x[2])
  dth1 <- -x[2] / (2 * pi * r2); dth2 <- x[1] / (2 * pi * r2)
  c(200 * (t * (-10 * dth1) + (r - 1) * x[1] / r),
    200 * (t * (-10 * dth2) + (r - 1) * x[2] / r),
    200 * t + 2 * x[3])
}

beale <- function(x) {
  y <- c(1.5, 2.25, 2.625)
  sum((y - x[1] * (1 - x[2]^(1:3)))^2)
}
beale_g <- function(x) {
  y <- c(1.5, 2.25, 2.625); i <- 1:3
  r <- y - x[1] * (1 - x[2]^i)
  c(sum(2 * r * (-(1 - x[2]^i))), sum(2 * r * x[1] * i * x[2]^(i - 1)))
}

brown <- function(x) (x[1] - 1e6)^2 + (x[2] - 2e-6)^2 + (x[1] * x[2] - 2)^2
brown_g <- function(x) {
  c(2 * (x[1] - 1e6) + 2 * (x[1] * x[2] - 2) * x[2],
    2 * (x[2] - 2e-6) + 2 * (x[1] * x[2] - 2) * x[1])
}

problems <- list(
  list(name = "rosenbrock", x0 = c(-1.2, 1), f = rosen, g = rosen_g),
  list(name = "powell_singular", x0 = c(3, -1, 0, 1), f = powell, g = powell_g),
  list(name = "wood", x0 = c(-3, -1, -3, -1), f = wood, g = wood_g),
  list(name = "helical_valley", x0 = c(-1, 0, 0), f = helix, g = helix_g),
  list(name = "beale", x0 = c(1, 1), f = beale, g = beale_g),
  list(name = "brown_badly_scaled", x0 = c(1, 1), f = brown, g = brown_g, stepmax = 1e7)
)

cat("problem,analytic,minimum,code,iterations,estimate\n")
for (p in problems) {
  for (analytic in 0:1) {
    fn <- if (analytic == 1) {
      function(x) structure(p$f(x), gradient = p$g(x))
    } else p$f
    stepmax <- if (is.null(p$stepmax)) max(1000 * sqrt(sum(p$x0^2)), 1000) else p$stepmax
    r <- nlm(fn, p$x0, ndigit = 12, gradtol = 1e-6, steptol = 1e-6, iterlim = 500,
             stepmax = stepmax, check.analyticals = FALSE)
    cat(sprintf("%s,%d,%.17g,%d,%d,%s\n", p$name, analytic, r$minimum, r$code, r$iterations,
                paste(sprintf("%.17g", r$estimate), collapse = ";")))
  }
}
