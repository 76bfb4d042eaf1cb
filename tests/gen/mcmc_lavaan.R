# Two-factor simple structure, normal ogive: 2000 cases, 12 binary items,
# items 1-6 on factor 1 and 7-12 on factor 2, factor correlation 0.5.
# Writes the responses (one line of 12 digits per case) and lavaan's
# ordinal-CFA factor correlation (std.lv, WLSMV) for the sampler test.
#   Rscript tests/gen/mcmc_lavaan.R tests/data/mcmc
suppressMessages(library(lavaan))
out <- commandArgs(TRUE)[1]
set.seed(20261213)
n <- 2000; J <- 12; rho <- 0.5
a <- rep(c(0.8, 1.0, 1.2, 1.4, 0.9, 1.1), 2)
b <- rep(c(-1.0, -0.5, 0.0, 0.4, 0.8, -0.2), 2)
f <- rep(1:2, each = 6)
L <- chol(matrix(c(1, rho, rho, 1), 2))
theta <- matrix(rnorm(2 * n), n) %*% L
y <- matrix(0L, n, J)
for (j in 1:J) y[, j] <- as.integer(a[j] * theta[, f[j]] - b[j] + rnorm(n) > 0)
writeLines(apply(y, 1, paste, collapse = ""), file.path(out, "twofactor.dat"))
d <- as.data.frame(y); names(d) <- paste0("y", 1:J)
m <- "F1 =~ y1 + y2 + y3 + y4 + y5 + y6
      F2 =~ y7 + y8 + y9 + y10 + y11 + y12"
fit <- cfa(m, data = d, ordered = names(d), std.lv = TRUE)
r <- lavInspect(fit, "std")$psi[1, 2]
writeLines(sprintf("%.6f", r), file.path(out, "twofactor_lavaan.txt"))
