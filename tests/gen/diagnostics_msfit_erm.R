# Reference mean-square infit and outfit (src/diagnostics/apabili_test.cpp,
# MsfitTest.MatchesErm) from the Rasch model of eRm (Debian r-cran-erm): a
# complete simulated data set without extreme scores, its conditional ML
# item parameters and ML person parameters, and eRm's item and person
# infit and outfit mean squares at them. Run from the repository root:
#   Rscript tests/gen/diagnostics_msfit_erm.R
# It writes tests/data/diagnostics/msfit_erm_ref.txt, lines
#   item  j  difficulty  outfit  infit
#   case  i  theta  outfit  infit  responses...
suppressMessages(library(eRm))
set.seed(7031)
n <- 120
k <- 6
b <- c(-1.2, -0.6, -0.1, 0.3, 0.8, 1.3)
th <- rnorm(n)
X <- matrix(as.integer(runif(n * k) < plogis(outer(th, b, "-"))), n, k)
X <- X[rowSums(X) > 0 & rowSums(X) < k, ]
fit <- RM(X)
pp <- person.parameter(fit)
ifit <- itemfit(pp)
pfit <- personfit(pp)
theta <- coef(pp)
f <- function(v) sprintf("%.17g", v)
out <- character(0)
for (j in seq_len(k))
  out <- c(out, paste("item", j, f(-fit$betapar[j]), f(ifit$i.outfitMSQ[j]), f(ifit$i.infitMSQ[j])))
for (i in seq_len(nrow(X)))
  out <- c(out, paste("case", i, f(theta[i]), f(pfit$p.outfitMSQ[i]), f(pfit$p.infitMSQ[i]),
                      paste(X[i, ], collapse = " ")))
writeLines(out, "tests/data/diagnostics/msfit_erm_ref.txt")
