# Reference figures for the normal, gamma and chi-square routines of
# src/numerics (normal_test.cpp, dcdflib_test.cpp, gratio_test.cpp,
# dlgama_test.cpp). Run from the repository root:
#   Rscript tests/gen/distributions_ref.R > tests/data/numerics/distributions_ref.txt
# Each line: kind, arguments, value (17 significant digits).
#   pnorm_upper x   P(Z > x)        pnorm_lower x   P(Z < x)
#   qnorm p         quantile        pchisq_upper x df   P(chi2_df > x)
#   pgamma a x      P(a, x)         qgamma a x      Q(a, x)
#   lgamma x        ln Gamma(x)
line <- function(kind, args, v) cat(kind, sprintf("%.17g", args), sprintf("%.17g", v), "\n")

for (x in c(-37, -20, -9, -6, -5.657, -3, -1.96, -0.66, -0.3, 0, 1e-10, 0.25, 0.66291, 0.7, 1, 1.5,
            1.96, 2.5, 3, 4, 5, 5.5, 5.7, 6, 7, 7.99, 8, 8.15, 9, 12, 20, 30, 37.5)) {
  line("pnorm_upper", x, pnorm(x, lower.tail = FALSE))
  line("pnorm_lower", x, pnorm(x))
}
for (p in c(1e-300, 1e-100, 1e-20, 1e-10, 1e-5, 0.001, 0.01, 0.025, 0.07, 0.075, 0.1, 0.3, 0.5,
            0.6, 0.9, 0.925, 0.975, 0.999, 1 - 1e-10)) {
  line("qnorm", p, qnorm(p))
}
for (df in c(1, 2, 3, 4, 5, 7, 10, 20, 27, 28, 29, 40, 41, 60, 100, 500, 5000)) {
  for (q in c(0.01, 0.3, 0.9, 1, 1.2, 2, 4, 10)) {
    x <- q * df
    line("pchisq_upper", c(x, df), pchisq(x, df, lower.tail = FALSE))
  }
}
for (a in c(0.1, 0.5, 0.9, 1, 1.5, 2.3, 7, 10.5, 19.9, 20, 25, 60, 200, 1000)) {
  for (r in c(0.02, 0.3, 0.8, 0.95, 0.999, 1, 1.0005, 1.1, 1.45, 3)) {
    x <- r * a
    line("pgamma", c(a, x), pgamma(x, a))
    line("qgamma", c(a, x), pgamma(x, a, lower.tail = FALSE))
  }
}
for (x in c(1e-20, 1e-10, 0.1, 0.5, 0.6, 0.6796875, 0.9, 1.2, 1.5, 1.6, 2.5, 3.9, 4, 4.1, 7.5, 12,
            12.5, 30, 1000, 1e10, 1e20, 1e70)) {
  line("lgamma", x, lgamma(x))
}
