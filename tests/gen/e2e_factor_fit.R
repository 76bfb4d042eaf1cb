# The unrotated two-factor maximum-likelihood fit (stats::factanal, N = 800)
# of the six-item polychoric matrix of the polychoric end-to-end reference
# (tests/e2e/polychoric/files/poly_ref.txt), sourced by the factor
# end-to-end generators (run from the repository root):
#   R  the polychoric matrix;  f  the fit;
#   rotatedLoadings(rotate)  f's loadings rotated by the GPArotation routine
#      rotate (row normalisation), the factors ordered by decreasing sum of
#      squares and reflected to a positive largest loading, as the rotated
#      listing shows them.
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

rotatedLoadings <- function(rotate) {
  V <- unclass(suppressWarnings(rotate(unclass(f$loadings), normalize = TRUE, eps = 1e-8,
                                       maxit = 1e5))$loadings)
  V <- V[, order(-colSums(V^2)), drop = FALSE]
  for (k in 1:2) if (V[which.max(abs(V[, k])), k] < 0) V[, k] <- -V[, k]
  V
}
