# Reference figures for the statistics library's probability functions
# (src/statlib/probability_test.cpp). Run from the repository root:
#   Rscript tests/gen/statlib_probability_ref.R > tests/data/statlib/probability_ref.txt
# Each line: kind, arguments, R's value (17 significant digits).
#   pf F d1 d2            P(F(d1, d2) > F)
#   pbeta x p q lower     I_x(p, q) (lower 1) or its complement (lower 0)
#   lgamma x              ln Gamma(x)
#   pnorm x upper         P(Z > x) (upper 1) or P(Z < x) (upper 0)
#   qnorm p               quantile
#   pgamma a x            Q(a, x), the upper incomplete gamma ratio
line <- function(kind, args, v) cat(kind, sprintf("%.17g", c(args, v)), "\n")

for (d1 in c(1, 2, 3, 5, 10, 30, 60)) {
  for (d2 in c(2, 3, 5, 10, 30, 100, 1000, 1e4, 1e5, 1e6)) {
    for (p in c(0.9, 0.5, 0.05, 1e-3, 1e-6, 1e-10, 1e-15, 1e-20)) {
      f <- qf(p, d1, d2, lower.tail = FALSE)
      if (is.finite(f) && f > 0) line("pf", c(f, d1, d2), pf(f, d1, d2, lower.tail = FALSE))
    }
  }
}
small <- c(0.5, 1, 2.5, 10, 50, 199)
other <- c(0.7, 3, 40, 150, 1000, 1e4)
for (p in small) for (q in other) for (pr in c(0.001, 0.1, 0.5, 0.9, 0.999)) {
  x <- qbeta(pr, p, q)
  if (x > 0 && x < 1) {
    line("pbeta", c(x, p, q, 1), pbeta(x, p, q))
    line("pbeta", c(x, q, p, 0), pbeta(x, q, p, lower.tail = FALSE))
  }
}
for (p in c(200, 300, 1000, 5000)) for (q in c(200, 450, 3000)) for (pr in c(1e-6, 0.01, 0.3, 0.5, 0.8, 0.999)) {
  x <- qbeta(pr, p, q)
  line("pbeta", c(x, p, q, 1), pbeta(x, p, q))
  line("pbeta", c(x, p, q, 0), pbeta(x, p, q, lower.tail = FALSE))
}
for (x in c(1e-300, 1e-20, 2e-16, 1e-5, 0.1, 0.5, 0.6, 0.6796875, 0.7, 1, 1.2, 1.5, 1.7, 2,
            3, 3.9, 4, 4.5, 7, 11.9, 12, 12.5, 20, 100, 1e4, 1e10, 2e18, 3e18, 1e20, 1e50, 4.29e73)) {
  line("lgamma", x, lgamma(x))
}
for (x in c(-40, -37, -30, -20, -9, -8.2, -8, -7.99, -5, -3, -1.96, -1, -0.3, 0, 0.3, 1, 1.96,
            3, 5, 7.99, 8, 8.2, 9, 20, 30, 36.9, 37, 38)) {
  line("pnorm", c(x, 1), pnorm(x, lower.tail = FALSE))
  line("pnorm", c(x, 0), pnorm(x))
}
for (p in c(1e-300, 1e-100, 1e-20, 1e-10, 1e-5, 0.001, 0.01, 0.025, 0.07, 0.075, 0.1, 0.3, 0.5,
            0.6, 0.9, 0.925, 0.975, 0.999, 1 - 1e-10)) {
  line("qnorm", p, qnorm(p))
}
for (df in c(1, 2, 3, 5, 10, 19, 20, 21, 40, 100, 999, 1000, 1999, 2000, 2001, 5000, 13400, 20000)) {
  a <- df / 2
  for (r in c(0.01, 0.1, 0.5, 0.8, 0.95, 1, 1.05, 1.2, 1.5, 2, 5, 10)) {
    x <- r * a
    line("pgamma", c(a, x), pgamma(x, a, lower.tail = FALSE))
  }
}
