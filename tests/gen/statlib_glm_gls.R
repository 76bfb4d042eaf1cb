# Reference fits of the general linear model with three responses per case
# and some responses missing, against nlme::gls on the long data with an
# integer time index. glm_gls.csv: case, t (1..3), y (NA when missing), the
# two-level factor f and the covariate x (varying by time). glm_gls_ref.txt:
# per structure and method a line "structure method logLik beta(3) sigma",
# sigma the model covariance matrix's packed lower triangle (rows 1..3).
# Model y ~ f + x with contr.sum.
# Run from the repository root:  Rscript tests/gen/statlib_glm_gls.R
suppressMessages(library(nlme))
folder <- "tests/data/statlib"
set.seed(5252)
n <- 30
case <- rep(1:n, each = 3)
t <- rep(1:3, n)
f <- rep(sample(1:2, n, replace = TRUE), each = 3)
x <- round(rnorm(3 * n, 2, 1), 2)
u <- rep(rnorm(n, 0, 1), each = 3)
e <- as.vector(t(sapply(1:n, function(i) { z <- rnorm(3); c(z[1], 0.6 * z[1] + 0.8 * z[2], 0.3 * z[1] + 0.5 * z[2] + 0.8 * z[3]) })))
y <- round(1 + 0.7 * (f == 1) - 0.4 + 0.8 * x + u + e * c(1, 1.3, 0.9), 2)
y[c(2, 9, 16, 17, 40, 41, 42, 77)] <- NA
d <- data.frame(case, t, y, f, x)
write.csv(d, file.path(folder, "glm_gls.csv"), row.names = FALSE, quote = FALSE, na = "NA")
d$f <- factor(d$f)
contrasts(d$f) <- contr.sum(2)
ok <- d[!is.na(d$y), ]
complete <- as.integer(names(which(table(ok$case) == 3))[1])
corr <- list(
  "0" = function() corCompSymm(form = ~ t | case),
  "1" = function() corAR1(form = ~ t | case),
  "2" = function() corARMA(form = ~ t | case, p = 2),
  "3" = function() corSymm(form = ~ t | case))
out <- character(0)
for (s in names(corr)) {
  for (method in c("ML", "REML")) {
    weights <- if (s == "3") varIdent(form = ~ 1 | t) else NULL
    fit <- gls(y ~ f + x, data = ok, correlation = corr[[s]](), weights = weights,
               method = method, control = glsControl(tolerance = 1e-10, msTol = 1e-10, maxIter = 500, msMaxIter = 500))
    V <- as.matrix(getVarCov(fit, individual = complete))
    packed <- unlist(lapply(1:3, function(i) V[i, 1:i]))
    out <- c(out, paste(s, method, sprintf("%.12g", as.numeric(logLik(fit))),
                        paste(sprintf("%.12g", coef(fit)), collapse = " "),
                        paste(sprintf("%.12g", packed), collapse = " ")))
  }
}
writeLines(out, file.path(folder, "glm_gls_ref.txt"))
