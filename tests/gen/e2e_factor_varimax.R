# Varimax rotation (GPArotation::Varimax, row normalisation) of two
# maximum-likelihood factors of the six-item polychoric matrix (the
# polychoric end-to-end reference, stats::factanal), the factors ordered by
# decreasing sum of squares and reflected to a positive largest loading as
# the rotated listing shows them; written to
# tests/e2e/factor_varimax/files/varimax.txt, one line per item.
#   Rscript tests/gen/e2e_factor_varimax.R
suppressPackageStartupMessages(library(GPArotation))
source("tests/gen/e2e_factor_fit.R")
V <- rotatedLoadings(Varimax)
writeLines(sprintf("%d %.6f %.6f", 1:6, V[, 1], V[, 2]),
           "tests/e2e/factor_varimax/files/varimax.txt")
