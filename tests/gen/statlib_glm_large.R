# R's figures for the general linear model on many cases, the cases of
# tests/statlib/GlmLargeDriver.java made by the same generator: the
# multiplicative congruential generator s <- 48271 s mod (2^31 - 1) from
# 12345, five draws k1..k5 per case i (from 0), g2 = 1 + i mod 2,
# g3 = 1 + (i %/% 2) mod 4, x1 = (k1 - 2^30) / 2^29, x2 = (k2 - 2^30) / 2^29,
# y = 10 + x1 + x2 / 2 + g2 / 64 + (k3 + k4 + k5 - 3 2^30) / 2^30 (binary
# fractions: exact in doubles on both sides).
# glm_large_ref.txt: per line the set (cases), the model, the row (an
# effect in drop1's order, or Error) and R's degrees of freedom, sum of
# squares, F and p of drop1(lm(.), test = "F") with contr.sum (the type III
# tests), the error row with the residual sum of squares.
# Run from the repository root:  Rscript tests/gen/statlib_glm_large.R
folder <- "tests/data/statlib"
options(contrasts = c("contr.sum", "contr.poly"))
n <- 1000000
k <- numeric(5 * n)
s <- 12345
for (j in seq_along(k)) {
  s <- (48271 * s) %% 2147483647
  k[j] <- s
}
k <- matrix(k, ncol = 5, byrow = TRUE)
i <- 0:(n - 1)
g2 <- 1 + i %% 2
g3 <- 1 + (i %/% 2) %% 4
x1 <- (k[, 1] - 2^30) / 2^29
x2 <- (k[, 2] - 2^30) / 2^29
y <- 10 + x1 + x2 / 2 + g2 / 64 + (k[, 3] + k[, 4] + k[, 5] - 3 * 2^30) / 2^30
all <- data.frame(y, x1, x2, g2 = factor(g2), g3 = factor(g3))
out <- character()
fits <- list(list(300000, "g2x1", y ~ g2 + x1), list(300000, "g3x1x2", y ~ g3 + x1 + x2),
             list(300000, "g2g3", y ~ g2 * g3), list(1000000, "g2x1", y ~ g2 + x1),
             list(1000000, "g2g3", y ~ g2 * g3))
for (f in fits) {
  d <- all[seq_len(f[[1]]), ]
  fit <- lm(f[[3]], data = d)
  t <- drop1(fit, . ~ ., test = "F")
  for (r in rownames(t)[-1])
    out <- c(out, sprintf("%d %s %s %d %.6f %.6f %.6g", f[[1]], f[[2]], sub(":", ".", r),
                          t[r, "Df"], t[r, "Sum of Sq"], t[r, "F value"], t[r, "Pr(>F)"]))
  out <- c(out, sprintf("%d %s Error %d %.6f", f[[1]], f[[2]], fit$df.residual,
                        sum(residuals(fit)^2)))
}
writeLines(out, file.path(folder, "glm_large_ref.txt"))
