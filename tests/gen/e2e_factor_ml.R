# Communalities of two maximum-likelihood factors of the six-item polychoric
# matrix (the polychoric end-to-end reference), by stats::factanal; written
# to tests/e2e/factor_ml/files/communalities.txt.
#   Rscript tests/gen/e2e_factor_ml.R
source("tests/gen/e2e_factor_fit.R")
writeLines(sprintf("%d %.6f", 1:6, 1 - f$uniquenesses),
           "tests/e2e/factor_ml/files/communalities.txt")
