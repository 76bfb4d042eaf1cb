# Direct quartimin rotation (GPArotation::quartimin, row normalisation) of two
# maximum-likelihood factors of the six-item polychoric matrix (the
# polychoric end-to-end reference, stats::factanal), the factors ordered by
# decreasing sum of squares and reflected to a positive largest loading as
# the rotated listing shows them; written to
# tests/e2e/factor_quartimin/files/quartimin.txt, one line per item.
#   Rscript tests/gen/e2e_factor_quartimin.R
suppressPackageStartupMessages(library(GPArotation))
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
V <- unclass(suppressWarnings(quartimin(unclass(f$loadings), normalize = TRUE, eps = 1e-8,
                                      maxit = 1e5))$loadings)
V <- V[, order(-colSums(V^2)), drop = FALSE]
for (k in 1:2) if (V[which.max(abs(V[, k])), k] < 0) V[, k] <- -V[, k]
writeLines(sprintf("%d %.6f %.6f", 1:6, V[, 1], V[, 2]),
           "tests/e2e/factor_quartimin/files/quartimin.txt")
