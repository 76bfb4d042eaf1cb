# numerics_dsvdc.R: matrices on which a singular value decomposition is
# hard to get to converge, with their singular values from R's svd()
# (LAPACK), for the DSVDC test table.
#
# Run from the repository root:
#   Rscript tests/gen/numerics_dsvdc.R > tests/data/numerics/dsvdc_ref.txt
#
# Output: one record per line, "<case>.<item> <nrow> <ncol> <values by columns>",
# values written with 17 significant digits; items X (the matrix) and sv.

set.seed(20261213)
emit <- function(case, item, m) {
  m <- as.matrix(m)
  cat(paste0(case, ".", item), nrow(m), ncol(m),
      formatC(as.vector(m), digits = 17, format = "g"), "\n")
}
orth <- function(n, p) qr.Q(qr(matrix(rnorm(n * p), n, p)))
with_sv <- function(n, p, d) orth(n, length(d)) %*% diag(d) %*% t(orth(p, length(d)))

cases <- list()
# orthonormal columns, tall and square; orthonormal rows (wide)
cases$orth8x4 <- orth(8, 4)
cases$orth5x5 <- orth(5, 5)
cases$orth4x6 <- t(orth(6, 4))
# nearly orthonormal: orthonormal columns perturbed at rounding level, and
# a matrix met in EFAC's iteration when the fit is exact (singular values
# 1 +- 2e-16, the bidiagonal form with signs of both kinds)
q <- orth(8, 4)
cases$nearorth8x4 <- q + 1e-15 * matrix(rnorm(32), 8, 4)
cases$efac8x4 <- matrix(c(
  0.92914745500139306, 8.3266726846886741e-17, 4.3696125910544768e-16, -2.2124699743443878e-16,
  0.36970935458064191, 2.688821387764051e-17, 4.1861321308048102e-17, -7.3414837098779277e-18,
  0.084932832870159375, 0.94414824402319975, -5.1036953040408762e-16, 3.2315377816042902e-16,
  -0.21345179538905659, 0.23623894313543345, -7.5887733411172963e-17, 1.3011060654405919e-17,
  0.039460330767304007, -0.0063537728374432056, 0.9886800640375919, -1.0665742438822608e-17,
  -0.099171052751808736, -0.078398646833363811, 0.070235299614108335, -2.2904588020987719e-18,
  0.023458421632723016, -0.002192059104659777, -0.010668330861257153, 0.99592472377366748,
  -0.058955318518021604, -0.052941652501830534, -0.0055421391462156322, 0.033996546396069784),
  8, 4)
cases$signs4x4 <- diag(c(1, -1, 1, -1)) + 1e-17 * matrix(rnorm(16), 4, 4)
# rank deficient; repeated singular values; graded
cases$rank6x5 <- with_sv(6, 5, c(4, 1.5))
cases$repeat7x5 <- with_sv(7, 5, c(3, 3, 3, 1, 1))
cases$graded5x5 <- with_sv(5, 5, c(1, 1e-4, 1e-8, 1e-12, 1e-15))
# tiny and huge scale
cases$tiny5x4 <- 1e-150 * matrix(rnorm(20), 5, 4)
cases$huge5x4 <- 1e150 * matrix(rnorm(20), 5, 4)
# wide and tall
cases$wide3x7 <- matrix(rnorm(21), 3, 7)
cases$tall12x3 <- matrix(rnorm(36), 12, 3)

for (case in names(cases)) {
  x <- cases[[case]]
  emit(case, "X", x)
  emit(case, "sv", svd(x)$d)
}
