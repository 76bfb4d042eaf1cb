# mirt's local dependence X^2 (residuals(type = "LD")) of six 2PL items at
# fixed parameters on the program's 15 nodes on -4..4, for the local
# dependence index (src/diagnostics/ldindex_test.cpp, test
# TablesAgreeWithMirt). Item 5 is all but always answered right (logit
# 1.7 theta + 5.25, as SAT12's ITEM11), so that exp(logit) passes 1000 on
# the upper nodes: its pairs show whether the expected tables take the
# model's probabilities there. Needs the R package mirt (Debian
# r-cran-mirt). Run from the checkout:
#   Rscript tests/gen/diagnostics_ldindex_mirt.R
# Output: tests/data/diagnostics/ldindex_mirt_ref.txt
#   item a b c            the parameters (logit a theta - b)
#   pattern r1 .. r6 f    the pattern table
#   pair j k X2           mirt's X^2 of every pair j > k
suppressMessages(library(mirt))
a <- c(1.2, 0.9, 1.5, 1.0, 1.7, 1.3)
B <- c(0.5, -0.3, 1.0, -1.2, 5.25, 0.2)
set.seed(20261215)
N <- 600
th <- rnorm(N)
y <- sapply(1:6, function(j) as.integer(runif(N) < plogis(a[j] * th + B[j])))
colnames(y) <- paste0("ITEM", 1:6)
nodes <- seq(-4, 4, length.out = 15)
sv <- mirt(y, 1, "2PL", pars = "values", technical = list(customTheta = matrix(nodes)))
sv$value[sv$name == "a1"] <- a
sv$value[sv$name == "d"] <- B
sv$est <- FALSE
mod <- mirt(y, 1, "2PL", pars = sv, TOL = NaN, verbose = FALSE,
            technical = list(customTheta = matrix(nodes)))
R <- abs(residuals(mod, type = "LD", quadpts = 15, theta_lim = c(-4, 4), verbose = FALSE,
                   fold = FALSE))
# The same X^2 from its definition, as a check of the grid mirt used.
w <- dnorm(nodes) / sum(dnorm(nodes))
P1 <- sapply(1:6, function(j) plogis(a[j] * nodes + B[j]))
x2 <- function(j, k) {
  s <- 0
  for (u in 0:1) for (v in 0:1) {
    E <- N * sum((if (u) P1[, j] else 1 - P1[, j]) * (if (v) P1[, k] else 1 - P1[, k]) * w)
    s <- s + (sum(y[, j] == u & y[, k] == v) - E)^2 / E
  }
  s
}
key <- apply(y, 1, paste, collapse = " ")
tab <- table(key)
out <- file("tests/data/diagnostics/ldindex_mirt_ref.txt", "w")
for (j in 1:6) cat(sprintf("item %.17g %.17g 0\n", a[j], -B[j]), file = out)
for (k in names(tab)) cat("pattern", k, as.integer(tab[k]), "\n", file = out)
for (j in 2:6) for (k in 1:(j - 1)) {
  stopifnot(abs(R[j, k] - x2(j, k)) < 1e-8 * max(1, x2(j, k)))
  cat(sprintf("pair %d %d %.17g\n", j, k, R[j, k]), file = out)
}
close(out)
