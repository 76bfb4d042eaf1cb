# The general linear model fixture of the Java host test and its reference
# listing lines. glm_java.csv: 40 cases of y, factor A (codes 1, 2, 3),
# factor B (codes 1, 2) and covariate x; case 5 has x missing and case 12 is
# left out by the host's case selection. glm_java_ref.txt: the lines the
# listing prints for y ~ A * B + x with contr.sum on the other 38 cases
# (car::Anova type III, lm; maximum likelihood: variance SSE/N, standard
# errors lm's times sqrt((N - q)/N), Wald chi-square SS N / SSE).
# Run from the repository root:  Rscript tests/gen/statlib_glm_java.R
suppressMessages(library(car))
folder <- "tests/data/statlib"
set.seed(5353)
n <- 40
A <- rep(1:3, length.out = n)
B <- rep(c(1, 1, 2, 2), length.out = n)
x <- round(rnorm(n, 10, 2), 2)
y <- round(2 + 1.5 * (A == 2) - (A == 3) + 0.8 * (B == 2) + 0.3 * x + rnorm(n), 2)
x[5] <- 1e35
write.csv(data.frame(y, A, B, x), file.path(folder, "glm_java.csv"), row.names = FALSE,
          quote = FALSE)
d <- read.csv(file.path(folder, "glm_java.csv"))
u <- d[-c(5, 12), ]
u$A <- factor(u$A)
u$B <- factor(u$B)
fit <- lm(y ~ A * B + x, data = u, contrasts = list(A = "contr.sum", B = "contr.sum"))
a <- Anova(fit, type = 3)
N <- nrow(u)
q <- length(coef(fit))
sse <- sum(residuals(fit)^2)
s2 <- sse / N
ll <- -0.5 * (N * 1.8378770351409912 + N * log(s2) + N)
names <- c("Intercept", "A (A)", "B (B)", "A.B", "x")
rows <- c("(Intercept)", "A", "B", "A:B", "x")
out <- c(sprintf(" Maximized log likelihood .................. %-12.6g", ll),
         sprintf(" Akaike information criterion .............. %-12.6g", AIC(fit)))
for (k in seq_along(rows)) {
  r <- a[rows[k], ]
  out <- c(out, sprintf("%-22s%14.3f%7d%12.3f%10.3f%7.3f", names[k], r[["Sum Sq"]],
                        as.integer(r[["Df"]]), r[["Sum Sq"]] / r[["Df"]], r[["F value"]],
                        r[["Pr(>F)"]]))
}
out <- c(out, sprintf("%-22s%14.3f%7d%12.3f", "Error", sse, N - q, sse / (N - q)))
for (k in 2:length(rows)) {
  r <- a[rows[k], ]
  chi <- r[["Sum Sq"]] * N / sse
  out <- c(out, sprintf("%-6s%7d  %12.3f%9.3f", names[k], as.integer(r[["Df"]]), chi,
                        pchisq(chi, r[["Df"]], lower.tail = FALSE)))
}
labels <- c("Intercept", "A1", "A2", "B1", "x", "A1.B1", "A2.B1")
cf <- summary(fit)$coefficients
zs <- qnorm(0.975)
for (k in seq_along(labels)) {
  b <- cf[k, 1]
  se <- cf[k, 2] * sqrt((N - q) / N)
  out <- c(out, sprintf("%-10s%11.3f%11.3f%11.3f%11.3f%9.3f%9.3f", labels[k], b, se,
                        b - zs * se, b + zs * se, b / se, 2 * pnorm(-abs(b / se))))
}
se <- s2 * sqrt(2 / N)
out <- c(out, sprintf("%5d    %11.3f%11.3f%11.3f%11.3f%9.3f%9.3f", 1L, s2, se, s2 - zs * se,
                      s2 + zs * se, s2 / se, 2 * pnorm(-abs(s2 / se))))
writeLines(out, file.path(folder, "glm_java_ref.txt"))
