# Reference mean-square infit and outfit of a 2PL test whose slopes differ
# from 1 (src/diagnostics/apabili_test.cpp, MsfitTest.MatchesMirt), from
# mirt (Debian r-cran-mirt): a complete simulated data set, the item
# parameters fixed at known values (no estimation), a given trait value per
# case, and mirt's itemfit(fit_stats = "infit") and personfit at them. The
# trait values stay within -2 .. 2, where every probability lies inside the
# program's floor 0.001 .. 0.999 and every variance P(1 - P) above mirt's
# floor sqrt(1e-5), so that neither floor acts.
# Run from the repository root:
#   Rscript tests/gen/diagnostics_msfit_mirt.R
# It writes tests/data/diagnostics/msfit_mirt_ref.txt, lines
#   item  j  a  beta  outfit  infit  z.outfit  z.infit
#   case  i  theta  outfit  infit  responses...
# with the logit a theta - beta (mirt's d = -beta).
suppressMessages(library(mirt))
set.seed(3117)
n <- 300
k <- 8
a <- seq(0.6, 2.2, length.out = k)
beta <- seq(-1.4, 1.2, length.out = k)
th <- round(pmin(pmax(rnorm(n), -2), 2), 3)
X <- matrix(as.integer(runif(n * k) < plogis(outer(th, a) - matrix(beta, n, k, byrow = TRUE))), n, k)
colnames(X) <- paste0("I", 1:k)
sv <- mirt(X, 1, itemtype = "2PL", pars = "values")
for (j in 1:k) {
  sv$value[sv$item == colnames(X)[j] & sv$name == "a1"] <- a[j]
  sv$value[sv$item == colnames(X)[j] & sv$name == "d"] <- -beta[j]
}
sv$est <- FALSE
mod <- mirt(X, 1, itemtype = "2PL", pars = sv, TOL = NaN, verbose = FALSE)
ifit <- itemfit(mod, fit_stats = "infit", Theta = matrix(th))
pfit <- personfit(mod, Theta = matrix(th))
f <- function(v) sprintf("%.17g", v)
out <- character(0)
for (j in seq_len(k))
  out <- c(out, paste("item", j, f(a[j]), f(beta[j]), f(ifit$outfit[j]), f(ifit$infit[j]),
                      f(ifit$z.outfit[j]), f(ifit$z.infit[j])))
for (i in seq_len(n))
  out <- c(out, paste("case", i, f(th[i]), f(pfit$outfit[i]), f(pfit$infit[i]),
                      paste(X[i, ], collapse = " ")))
writeLines(out, "tests/data/diagnostics/msfit_mirt_ref.txt")
