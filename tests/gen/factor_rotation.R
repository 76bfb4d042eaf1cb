# factor_rotation.R: reference figures for the orthogonal and orthoblique
# rotations and the lower-triangular rotation, by GPArotation and base R.
#
# Run from the repository root:
#   Rscript tests/gen/factor_rotation.R > tests/data/factor/rotation_ref.txt
#
# Output: one record per line, "<case>.<item> <nrow> <ncol> <values by
# columns>", values with 17 significant digits. Cases "harman8" (GPArotation's
# Harman8) and "pc74" (three principal components of Harman74.cor): A (the
# loadings), va, qu, eq (Varimax, quartimax, cfT with kappa = m/(2p), row
# normalisation, eps 1e-8), each sorted by decreasing column sum of squares
# and reflected to a positive largest loading, qu_f (GPArotation's quartimax
# criterion at its solution, on the row-normalised loadings), lo
# (t(qr.R(qr(t(A))))). Case "lj74": four Little Jiffy factors of
# Harman74.cor with the row scales h = 1/sqrt(1 - smc) and the column scales
# sqrt(image eigenvalues), and the orthoblique pattern and standardised
# factor correlations (quartimax without normalisation of D A S^-1,
# back-transformed), sorted and reflected the same way.

suppressPackageStartupMessages({library(GPArotation); library(psych)})
emit <- function(case, item, m) {
  m <- as.matrix(m)
  cat(paste0(case, ".", item), nrow(m), ncol(m),
      formatC(as.vector(m), digits = 17, format = "g"), "\n")
}
# Columns by decreasing sum of squares (the earlier one first on ties), each
# reflected so that its entry of largest magnitude is positive; Phi follows.
order_reflect <- function(L, Phi = NULL) {
  o <- order(-colSums(L^2))
  L <- L[, o, drop = FALSE]
  if (!is.null(Phi)) Phi <- Phi[o, o, drop = FALSE]
  for (k in seq_len(ncol(L))) {
    big <- which.max(abs(L[, k]))
    if (L[big, k] < 0) {
      L[, k] <- -L[, k]
      if (!is.null(Phi)) { Phi[k, ] <- -Phi[k, ]; Phi[, k] <- -Phi[, k] }
    }
  }
  list(L = L, Phi = Phi)
}
tight <- list(eps = 1e-8, maxit = 1e5)

data(Harman, package = "GPArotation")
R74 <- Harman74.cor$cov
e74 <- eigen(R74, symmetric = TRUE)
orth <- list(harman8 = unname(Harman8),
             pc74 = e74$vectors[, 1:3] %*% diag(sqrt(e74$values[1:3])))

for (name in names(orth)) {
  A <- orth[[name]]
  p <- nrow(A); m <- ncol(A)
  emit(name, "A", A)
  va <- suppressWarnings(Varimax(A, normalize = TRUE, eps = tight$eps, maxit = tight$maxit))
  qu <- suppressWarnings(quartimax(A, normalize = TRUE, eps = tight$eps, maxit = tight$maxit))
  eq <- suppressWarnings(cfT(A, kappa = m / (2 * p), normalize = TRUE, eps = tight$eps,
                             maxit = tight$maxit))
  emit(name, "va", order_reflect(unclass(va$loadings))$L)
  emit(name, "qu", order_reflect(unclass(qu$loadings))$L)
  emit(name, "eq", order_reflect(unclass(eq$loadings))$L)
  emit(name, "qu_f", qu$Table[nrow(qu$Table), 2])
  emit(name, "lo", t(qr.R(qr(t(A)))))
}

# Little Jiffy on Harman74.cor, four factors.
F <- 4
s <- psych::smc(R74)
h <- 1 / sqrt(diag(R74) - s)
e <- eigen(diag(h) %*% R74 %*% diag(h), symmetric = TRUE)
g <- (e$values - 1)^2 / e$values
A <- sweep(e$vectors[, 1:F], 1, h, "/") %*% diag(sqrt(g[1:F]))
cs <- sqrt(g[1:F])
emit("lj74", "A", A)
emit("lj74", "rs", h)
emit("lj74", "cs", cs)
B <- diag(h) %*% A %*% diag(1 / cs)
# Quartimax by the SVD fixed-point iteration of orthomax: Tm <- U V' from
# the SVD of B' (B Tm)^3, until Tm stops changing.
Tm <- diag(F)
for (it in 1:100000) {
  s3 <- svd(t(B) %*% (B %*% Tm)^3)
  Tn <- s3$u %*% t(s3$v)
  done <- max(abs(Tn - Tm)) < 1e-15
  Tm <- Tn
  if (done) break
}
BR <- B %*% Tm
C <- t(BR) %*% (diag(h) %*% A)
Phi <- C %*% t(C)
P <- diag(1 / h) %*% BR %*% diag(sqrt(diag(Phi)))
r <- order_reflect(P, cov2cor(Phi))
emit("lj74", "pattern", r$L)
emit("lj74", "phi", r$Phi)
