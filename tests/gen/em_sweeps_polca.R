# em_sweeps_polca.R: poLCA's best log-likelihood from 40 random starts, the
# reference of the latent class rows of the end-to-end case em_sweeps, and
# the data files of those rows: election.dat (answers 1-4 as 0-3, a missing
# one as 9) and carcinoma.dat (the ratings 1/2 as 0/1).
# poLCA's election data, items MORALG..INTELB of four categories (missing
# answers kept, na.rm = FALSE), 4 and 5 classes; its carcinoma data, seven
# raters, 4 classes. Printed (seed 186):
#   election 4 best -20837.314 reached 20 of 40
#   election 5 best -20494.459 reached 20 of 40
#   carcinoma 4 best -289.286 reached 13 of 40
# Run from the repository root: Rscript tests/gen/em_sweeps_polca.R
library(poLCA)
data(election)
data(carcinoma)
set.seed(186)
el <- election[, 1:12]
f <- as.formula(paste("cbind(", paste(names(el), collapse = ","), ") ~ 1"))
best <- function(formula, data, k, ...) {
  ll <- sapply(1:40, function(s) {
    poLCA(formula, data, nclass = k, maxiter = 5000, verbose = FALSE, tol = 1e-11, ...)$llik
  })
  sprintf("best %.3f reached %d of 40", max(ll), sum(ll > max(ll) - 0.01))
}
for (k in c(4, 5)) cat("election", k, best(f, el, k, na.rm = FALSE), "\n")
fc <- cbind(A, B, C, D, E, F, G) ~ 1
cat("carcinoma 4", best(fc, carcinoma, 4), "\n")
e <- sapply(el, as.integer) - 1L
e[is.na(e)] <- 9L
writeLines(apply(e, 1, paste, collapse = ""), "tests/e2e/em_sweeps/files/election.dat")
writeLines(apply(as.matrix(carcinoma) - 1, 1, paste, collapse = ""),
           "tests/e2e/em_sweeps/files/carcinoma.dat")
