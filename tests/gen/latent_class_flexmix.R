# Reference fit of a two-class binary latent class model by flexmix
# (FLXMCmvbinary, best of 20 starts), for the latent class EM tests:
#   tests/data/analyses/lc_binary.dat      distinct patterns of 8 binary
#                                          items with their frequencies
#   tests/data/analyses/lc_binary_ref.txt  log-likelihood, proportions and
#                                          item probabilities per class
# Run from the checkout: Rscript tests/gen/latent_class_flexmix.R
suppressPackageStartupMessages(library(flexmix))
set.seed(8)
N <- 1000
cls <- sample(1:2, N, replace = TRUE, prob = c(0.6, 0.4))
p <- rbind(c(0.85, 0.8, 0.9, 0.75, 0.8, 0.7, 0.85, 0.9),
           c(0.2, 0.15, 0.3, 0.1, 0.25, 0.2, 0.3, 0.15))
x <- sapply(1:8, function(j) rbinom(N, 1, p[cls, j]))
key <- apply(x, 1, paste, collapse = " ")
tab <- table(key)
writeLines(paste(names(tab), as.integer(tab)), "tests/data/analyses/lc_binary.dat")
best <- NULL
for (s in 1:20) {
  set.seed(100 + s)
  m <- flexmix(x ~ 1, k = 2, model = FLXMCmvbinary(),
               control = list(tolerance = 1e-12, iter.max = 5000))
  if (length(m@size) == 2 && (is.null(best) || logLik(m) > logLik(best))) best <- m
}
pr <- parameters(best)
out <- file("tests/data/analyses/lc_binary_ref.txt", "w")
cat(sprintf("loglik %.10f\n", as.numeric(logLik(best))), file = out)
prior <- best@prior
for (c in 1:2) cat(sprintf("eta %d %.10f\n", c, prior[c]), file = out)
for (j in 1:8) for (c in 1:2) cat(sprintf("pi %d %d %.10f\n", j, c, pr[j, c]), file = out)
close(out)
