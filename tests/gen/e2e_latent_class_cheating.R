# poLCA's cheating data (319 students, four yes/no items) and its two-class
# model by poLCA, for tests/e2e/latent_class_verdict. Writes
#   tests/e2e/latent_class_verdict/files/cheating.dat: the four answers of
#     every student, 0 no, 1 yes
#   tests/e2e/latent_class_verdict/files/polca_ref.txt: "key value" lines:
#     the log-likelihood, the class proportions from the larger class down
#     and P(yes) of every item in those classes
# poLCA at its best of 20 starts, run until the log-likelihood changes by
# less than 1e-12.
# Run from the checkout: Rscript tests/gen/e2e_latent_class_cheating.R
suppressPackageStartupMessages(library(poLCA))
data(cheating)
dir <- "tests/e2e/latent_class_verdict/files"
x <- as.matrix(cheating[, 1:4]) - 1
write.table(x, file.path(dir, "cheating.dat"), sep = "", row.names = FALSE, col.names = FALSE)
set.seed(20261214)
f <- poLCA(cbind(LIEEXAM, LIEPAPER, FRAUD, COPYEXAM) ~ 1, cheating, nclass = 2, nrep = 20,
           maxiter = 20000, tol = 1e-12, verbose = FALSE)
o <- order(f$P, decreasing = TRUE)
out <- file(file.path(dir, "polca_ref.txt"), "w")
cat("# poLCA", as.character(packageVersion("poLCA")), "(tests/gen/e2e_latent_class_cheating.R)\n",
    file = out)
cat(sprintf("loglik %.6f\n", f$llik), file = out)
for (k in 1:2) cat(sprintf("eta %d %.6f\n", k, f$P[o[k]]), file = out)
for (j in 1:4) for (k in 1:2)
  cat(sprintf("pi %d %d %.6f\n", j, k, f$probs[[j]][o[k], 2]), file = out)
close(out)
