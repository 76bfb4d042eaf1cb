# Reference listing lines of the general linear model fit on the GLM fixture
# (tests/data/statlib/glm.csv: y, factors A and B, covariate x; the case with
# x missing is excluded, the case with y missing counts nowhere). The model
# y ~ A * B + x with contr.sum: car::Anova type III sums of squares, lm's
# coefficients; the maximum-likelihood fit has the residual variance SSE/N,
# standard errors lm's times sqrt((N - q)/N) and the Wald chi-square of an
# effect SS N / SSE. Each line is formatted as the listing prints it.
# Run from the repository root:  Rscript tests/gen/statlib_glm_fit.R
suppressMessages(library(car))
folder <- "tests/data/statlib"
d <- read.csv(file.path(folder, "glm.csv"))
u <- d[d$x != 1e35 & d$y != 1e35, ]
u$A <- factor(u$A, levels = sort(unique(u$A)))
u$B <- factor(u$B, levels = sort(unique(u$B)))
fit <- lm(y ~ A * B + x, data = u, contrasts = list(A = "contr.sum", B = "contr.sum"))
a <- Anova(fit, type = 3)
N <- nrow(u)
q <- length(coef(fit))
sse <- sum(residuals(fit)^2)
s2 <- sse / N
names <- c("Intercept", "A (A)", "B (B)", "A.B", "x")
rows <- c("(Intercept)", "A", "B", "A:B", "x")
out <- character(0)
out <- c(out, sprintf("== summary"),
         sprintf(" Maximized log likelihood .................. %-12.6g",
                 -0.5 * (N * 1.8378770351409912 + N * log(s2) + N)),
         sprintf(" Akaike information criterion .............. %-12.6g", AIC(fit)))
out <- c(out, "== anova")
for (k in seq_along(rows)) {
  r <- a[rows[k], ]
  out <- c(out, sprintf("%-22s%14.3f%7d%12.3f%10.3f%7.3f", names[k], r[["Sum Sq"]], as.integer(r[["Df"]]),
                        r[["Sum Sq"]] / r[["Df"]], r[["F value"]], r[["Pr(>F)"]]))
}
out <- c(out, sprintf("%-22s%14.3f%7d%12.3f", "Error", sse, N - q, sse / (N - q)))
out <- c(out, "== wald")
for (k in 2:length(rows)) {
  r <- a[rows[k], ]
  chi <- r[["Sum Sq"]] * N / sse
  out <- c(out, sprintf("%-6s%7d  %12.3f%9.3f", names[k], as.integer(r[["Df"]]), chi,
                        pchisq(chi, r[["Df"]], lower.tail = FALSE)))
}
out <- c(out, "== estimates")
labels <- c("Intercept", "A1", "A2", "B1", "x", "A1.B1", "A2.B1")
cf <- summary(fit)$coefficients
zs <- qnorm(0.975)
for (k in seq_along(labels)) {
  b <- cf[k, 1]
  se <- cf[k, 2] * sqrt((N - q) / N)
  out <- c(out, sprintf("%-10s%11.3f%11.3f%11.3f%11.3f%9.3f%9.3f", labels[k], b, se, b - zs * se,
                        b + zs * se, b / se, 2 * pnorm(-abs(b / se))))
}
se <- s2 * sqrt(2 / N)
out <- c(out, sprintf("%5d    %11.3f%11.3f%11.3f%11.3f%9.3f%9.3f", 1L, s2, se, s2 - zs * se,
                      s2 + zs * se, s2 / se, 2 * pnorm(-abs(s2 / se))))
writeLines(out, file.path(folder, "glm_fit_ref.txt"))
