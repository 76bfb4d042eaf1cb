# Communalities of two maximum-likelihood factors of the six-item polychoric
# matrix (the polychoric end-to-end reference), by stats::factanal; written
# to tests/e2e/factor_ml/files/communalities.txt.
#   Rscript tests/gen/e2e_factor_ml.R
L <- readLines("tests/e2e/polychoric/files/poly_ref.txt")
L <- L[grepl("^cor ", L)]
R <- matrix(0, 6, 6)
for (l in L) {
  v <- as.numeric(strsplit(trimws(l), " +")[[1]][-1])
  i <- v[1]
  R[i, 1:i] <- v[-1]
  R[1:i, i] <- v[-1]
}
f <- factanal(covmat = R, factors = 2, n.obs = 800, rotation = "none",
              control = list(opt = list(factr = 1, pgtol = 0)))
writeLines(sprintf("%d %.6f", 1:6, 1 - f$uniquenesses),
           "tests/e2e/factor_ml/files/communalities.txt")
