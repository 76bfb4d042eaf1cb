# factor_oblique.R: reference figures for the direct oblimin rotation, by
# GPArotation (row normalisation).
#
# Run from the repository root:
#   Rscript tests/gen/factor_oblique.R > tests/data/factor/oblique_ref.txt
#
# Output: one record per line, "<case>.<item> <nrow> <ncol> <values by
# columns>", values with 17 significant digits. Cases "harman8"
# (GPArotation's Harman8) and "ml74" (three maximum-likelihood factors of
# Harman74.cor by stats::factanal): A (the loadings), then per gamma
# ("g0", "gm05", "g03" for 0, -0.5, 0.3) the pattern and the factor
# correlations of oblimin (quartimin for 0; eps 1e-8, maxit 1e5), ordered by
# decreasing column sum of squares and reflected to a positive largest
# loading (Phi with them), and f, GPArotation's criterion at the solution.

suppressPackageStartupMessages(library(GPArotation))
emit <- function(case, item, m) {
  m <- as.matrix(m)
  cat(paste0(case, ".", item), nrow(m), ncol(m),
      formatC(as.vector(m), digits = 17, format = "g"), "\n")
}
order_reflect <- function(L, Phi) {
  o <- order(-colSums(L^2))
  L <- L[, o, drop = FALSE]
  Phi <- Phi[o, o, drop = FALSE]
  for (k in seq_len(ncol(L))) {
    if (L[which.max(abs(L[, k])), k] < 0) {
      L[, k] <- -L[, k]
      Phi[k, ] <- -Phi[k, ]
      Phi[, k] <- -Phi[, k]
    }
  }
  list(L = L, Phi = Phi)
}

data(Harman, package = "GPArotation")
ml <- factanal(covmat = Harman74.cor$cov, factors = 3, n.obs = Harman74.cor$n.obs,
               rotation = "none", control = list(opt = list(factr = 1, pgtol = 0)))
cases <- list(harman8 = unname(Harman8), ml74 = unname(unclass(ml$loadings)))
gams <- list(g0 = 0, gm05 = -0.5, g03 = 0.3)
for (name in names(cases)) {
  A <- cases[[name]]
  emit(name, "A", A)
  for (g in names(gams)) {
    r <- suppressWarnings(oblimin(A, gam = gams[[g]], normalize = TRUE, eps = 1e-8,
                                  maxit = 1e5))
    o <- order_reflect(unclass(r$loadings), r$Phi)
    emit(name, paste0(g, "_L"), o$L)
    emit(name, paste0(g, "_phi"), o$Phi)
    emit(name, paste0(g, "_f"), r$Table[nrow(r$Table), 2])
  }
}
