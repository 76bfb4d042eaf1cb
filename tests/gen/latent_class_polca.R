# Fit statistics of latent class models by poLCA (best of 20 starts), for the
# block "FIT STATISTICS" of the latent class analysis:
#   binary    tests/data/analyses/lc_binary.dat (8 binary items, patterns
#             with their frequencies), two classes
#   classes   examples/classes.dat (6 binary items, column 7 the generating
#             class), three classes
#   graded    examples/graded.dat, items 1-4 (four categories, coded 1-4),
#             two classes
# Writes tests/data/analyses/lc_polca_fit.txt, "set key value" lines: the
# log-likelihood, the number of parameters, the residual degrees of freedom
# min(N, prod K - 1) - p, the likelihood-ratio chi-square over the observed
# patterns, AIC = -2 l + 2p and BIC = -2 l + p ln N.
# Run from the checkout: Rscript tests/gen/latent_class_polca.R
suppressPackageStartupMessages(library(poLCA))
fit_best <- function(x, nclass, first = 0) {
  d <- as.data.frame(x + 1 - first)  # poLCA codes categories 1, 2, ...
  names(d) <- paste0("I", seq_len(ncol(d)))
  f <- as.formula(paste("cbind(", paste(names(d), collapse = ","), ") ~ 1"))
  set.seed(20261217)
  poLCA(f, d, nclass = nclass, nrep = 20, maxiter = 5000, tol = 1e-12, verbose = FALSE)
}
b <- read.table("tests/data/analyses/lc_binary.dat")
binary <- as.matrix(b[rep(seq_len(nrow(b)), b[, 9]), 1:8])
cl <- readLines("examples/classes.dat")
classes <- t(sapply(cl, function(s) as.integer(strsplit(substr(s, 1, 6), "")[[1]])))
gr <- readLines("examples/graded.dat")
graded <- t(sapply(gr, function(s) as.integer(strsplit(substr(s, 1, 4), "")[[1]])))
out <- file("tests/data/analyses/lc_polca_fit.txt", "w")
cat("# poLCA", as.character(packageVersion("poLCA")), "(tests/gen/latent_class_polca.R)\n", file = out)
for (set in c("binary", "classes", "graded")) {
  m <- switch(set, binary = fit_best(binary, 2), classes = fit_best(classes, 3),
              graded = fit_best(graded, 2, first = 1))
  cat(sprintf("%s loglik %.6f\n%s params %d\n%s df %d\n%s g2 %.6f\n%s aic %.6f\n%s bic %.6f\n",
              set, m$llik, set, m$npar, set, m$resid.df, set, m$Gsq, set, m$aic, set, m$bic),
      file = out)
}
close(out)
