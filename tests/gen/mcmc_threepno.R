# 3PNO on one factor: 3000 simulated cases, 15 binary items, guessing 0.2,
# slopes evenly over [0.8, 1.8], thresholds evenly over [-1.5, 1.5] in a
# shuffled order; P(y = 1) = c + (1 - c) Phi(a theta - b), theta ~ N(0, 1).
# Writes the responses and the generating values.
#   Rscript tests/gen/mcmc_threepno.R tests/data/mcmc
args <- commandArgs(TRUE)
set.seed(3109)
n <- 3000; J <- 15
a <- seq(0.8, 1.8, length.out = J)
b <- sample(seq(-1.5, 1.5, length.out = J))
g <- rep(0.2, J)
theta <- rnorm(n)
y <- sapply(1:J, function(j) {
  p <- g[j] + (1 - g[j]) * pnorm(a[j] * theta - b[j])
  as.integer(runif(n) < p)
})
writeLines(apply(y, 1, paste, collapse = ""), file.path(args[1], "threepno.dat"))
writeLines(c("# item a b c (generating values)",
             sprintf("%d %.6f %.6f %.6f", 1:J, a, b, g)),
           file.path(args[1], "threepno_true.txt"))
