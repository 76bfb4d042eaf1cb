# mirt's test information (testinfo) of six dichotomous items at fixed
# parameters, for the reliability I / (I + 1) of the person-score table
# (src/diagnostics/pscore_output_test.cpp, test ReliabilityIsMirtsTestInfo).
# The traits include the ends of the default scoring range, where items 2
# and 3 have P above 0.999 or below 0.001 (a bound on P there halves their
# information). Needs the R package mirt (Debian r-cran-mirt). Run from
# the checkout:
#   Rscript tests/gen/diagnostics_reliability_mirt.R
# Output: tests/data/diagnostics/reliability_mirt_ref.txt
#   item a b c          the parameters: P = c + (1 - c) plogis(a theta - b)
#   info theta I        testinfo at theta
suppressMessages(library(mirt))
a <- c(1.2, 1.5, 1.2, 1.0, 2.5, 0.8)
B <- c(0.5, 1.5, -2.5, 0.0, -3.0, 1.0)
g <- c(0, 0, 0, 0.2, 0, 0)
set.seed(5)
y <- sapply(1:6, function(j) as.integer(runif(200) < 0.5))
colnames(y) <- paste0("ITEM", 1:6)
sv <- mirt(y, 1, "3PL", pars = "values")
for (j in 1:6) {
  it <- sv$item == colnames(y)[j]
  sv$value[it & sv$name == "a1"] <- a[j]
  sv$value[it & sv$name == "d"] <- B[j]
  sv$value[it & sv$name == "g"] <- g[j]
}
sv$est <- FALSE
mod <- mirt(y, 1, "3PL", pars = sv, TOL = NaN, verbose = FALSE)
theta <- c(-4, -2.5, 0, 1.7, 4)
info <- testinfo(mod, matrix(theta))
out <- file("tests/data/diagnostics/reliability_mirt_ref.txt", "w")
for (j in 1:6) cat(sprintf("item %.17g %.17g %.17g\n", a[j], -B[j], g[j]), file = out)
for (i in seq_along(theta)) cat(sprintf("info %.17g %.17g\n", theta[i], info[i]), file = out)
close(out)
