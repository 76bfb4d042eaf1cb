# The general linear model fixture with aliased columns and its reference
# listing lines, from R's lm. glm_aliased.csv: 30 cases of y, factor A
# (codes 1, 2, 3), factor B (codes 1, 2; no case with A 3 and B 2),
# covariate x and c, a covariate that is 3 in every case.
# glm_aliased_ref.txt: per model a tag and a listing line, for
#   alias  y ~ A + c      c aliased with the intercept
#   cell   y ~ A * B + x  the interaction A2.B1 aliased (the empty cell)
# with contr.sum: the AIC, the analysis-of-variance rows (each effect's
# test of its estimated coefficients: the fit of the model matrix without
# them, as lm.fit gives it), the error row, the Wald chi-squares (SS N /
# SSE: the maximum-likelihood variance), the estimates (lm's, standard
# errors times sqrt((N - rank)/N)); an aliased column or an effect of
# aliased columns only reads "aliased".
# Run from the repository root:  Rscript tests/gen/statlib_glm_aliased.R
folder <- "tests/data/statlib"
set.seed(2812)
n <- 30
A <- rep(1:3, length.out = n)
B <- ifelse(A == 3, 1, rep(c(1, 1, 2, 2, 2, 1), length.out = n))
x <- round(rnorm(n, 5, 1.5), 2)
c <- rep(3, n)
y <- round(1 + 0.8 * (A == 2) - 0.6 * (A == 3) + 0.5 * (B == 2) + 0.4 * x + rnorm(n), 2)
write.csv(data.frame(y, A, B, x, c), file.path(folder, "glm_aliased.csv"), row.names = FALSE,
          quote = FALSE)
d <- read.csv(file.path(folder, "glm_aliased.csv"))
d$A <- factor(d$A)
d$B <- factor(d$B)
options(contrasts = c("contr.sum", "contr.poly"))
out <- character()
model <- function(tag, formula, effects, labels) {
  fit <- lm(formula, data = d)
  X <- model.matrix(fit)
  assign <- attr(X, "assign")
  estimated <- !is.na(coef(fit))
  N <- nrow(X)
  r <- sum(estimated)
  sse <- sum(residuals(fit)^2)
  line <- function(s) out <<- c(out, paste(tag, s))
  line(sprintf(" Akaike information criterion .............. %-12.6g", AIC(fit)))
  for (k in seq_along(effects)) {
    cols <- assign == k - 1 & estimated
    df <- sum(cols)
    if (df == 0) {
      line(sprintf("%-22s%14.3f%7d%12s", effects[k], 0, 0L, "aliased"))
      if (k > 1) line(sprintf("%-6s%7d  %12s", effects[k], 0L, "aliased"))
      next
    }
    reduced <- lm.fit(X[, estimated & !cols, drop = FALSE], d$y)
    ss <- sum(reduced$residuals^2) - sse
    F <- (ss / df) / (sse / (N - r))
    line(sprintf("%-22s%14.3f%7d%12.3f%10.3f%7.3f", effects[k], ss, df, ss / df, F,
                 pf(F, df, N - r, lower.tail = FALSE)))
    if (k > 1) {
      chi <- ss * N / sse
      line(sprintf("%-6s%7d  %12.3f%9.3f", effects[k], df, chi,
                   pchisq(chi, df, lower.tail = FALSE)))
    }
  }
  line(sprintf("%-22s%14.3f%7d%12.3f", "Error", sse, N - r, sse / (N - r)))
  se <- rep(NA, length(estimated))
  se[estimated] <- summary(fit)$coefficients[, 2] * sqrt((N - r) / N)
  zs <- qnorm(0.975)
  for (j in seq_along(labels)) {
    if (!estimated[j]) {
      line(sprintf("%-10s%11s", labels[j], "aliased"))
      next
    }
    b <- coef(fit)[[j]]
    line(sprintf("%-10s%11.3f%11.3f%11.3f%11.3f%9.3f%9.3f", labels[j], b, se[j], b - zs * se[j],
                 b + zs * se[j], b / se[j], 2 * pnorm(-abs(b / se[j]))))
  }
}
model("alias", y ~ A + c, c("Intercept", "A (A)", "c"), c("Intercept", "A1", "A2", "c"))
model("cell", y ~ A * B + x, c("Intercept", "A (A)", "B (B)", "x", "A.B"),
      c("Intercept", "A1", "A2", "B1", "x", "A1.B1", "A2.B1"))
writeLines(out, file.path(folder, "glm_aliased_ref.txt"))
