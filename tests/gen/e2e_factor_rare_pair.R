# Maximum likelihood tetrachoric correlations of ltm's Mobility items (8,445
# cases, 8 binary items; tests/e2e/factor_statements/files/mob.dat), among
# them a rare pair, items 6 and 7 (the table 7465 / 41 / 532 / 407, no empty
# cell). A 2 x 2 table is saturated by the bivariate normal threshold model,
# so the ML thresholds are the normal quantiles of the margins and the ML
# correlation makes the model's (0,0) cell equal the observed proportion.
# Base R only: the bivariate normal distribution function by integrate(), the
# correlation by uniroot(). polycor's joint ML (polychor(ML = TRUE)) agrees
# to its printed digits when installed.
# Prints the "i j rho" lines stored in tests/e2e/factor_statements/files/mob_ml.txt.
# Run from the checkout: Rscript tests/gen/e2e_factor_rare_pair.R
x <- do.call(rbind, lapply(strsplit(readLines("tests/e2e/factor_statements/files/mob.dat"), ""),
                           as.integer))
phi2 <- function(a, b, r) {
  integrate(function(z) dnorm(z) * pnorm((b - r * z) / sqrt(1 - r^2)), -Inf, a,
            rel.tol = 1e-12)$value
}
ml <- function(tab) {
  n <- sum(tab)
  t1 <- qnorm(sum(tab[1, ]) / n)
  t2 <- qnorm(sum(tab[, 1]) / n)
  uniroot(function(r) phi2(t1, t2, r) - tab[1, 1] / n, c(-0.9999, 0.9999), tol = 1e-12)$root
}
cat("# ML tetrachoric correlations (tests/gen/e2e_factor_rare_pair.R): i j rho\n")
for (i in 2:8) for (j in 1:(i - 1)) {
  tab <- table(factor(x[, i], 0:1), factor(x[, j], 0:1))
  r <- ml(tab)
  cat(sprintf("%d %d %.6f\n", i, j, r))
  if (requireNamespace("polycor", quietly = TRUE))
    stopifnot(abs(polycor::polychor(tab, ML = TRUE) - r) < 1e-4)
}
