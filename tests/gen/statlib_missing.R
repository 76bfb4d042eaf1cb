# Reference figures of the statistics library's mean and regression
# imputation on the missing-data fixture (tests/data/statlib/missing.csv,
# written here too). Columns: y (marker 1e35 where missing), x1 (missing
# code -99, kind 1), x2 complete, g a grouping code, z missing in every case
# of group 3.
# Output: missing_ref.txt, one figure per line as "<what> <case or index>
# <value>":
#   mean <column> <value>           colMeans over the present values
#   gmean <column>.<group> <value>  tapply means per group (NA: none)
#   pred <case> <value>             regression prediction of y, x1 missing
#                                   replaced by its mean over the fitted cases
#   pool <k> <value>                prediction - y of the fitted cases
#   imputed <case> <value> <r>      prediction - r, r the mean of 3 residuals
#                                   drawn by the library's generator, seed 12345
# Run from the repository root:  Rscript tests/gen/statlib_missing.R
folder <- "tests/data/statlib"
M <- 1e35
d <- data.frame(
  y = c(3.1, M, 4.5, 5.2, M, 6.8, 2.2, 7.4, M, 5.5, 4.1, 6.0),
  x1 = c(1.2, 2.3, 2.0, 2.9, -99, 4.1, 0.8, 4.6, 3.3, 3.0, 1.9, 3.7),
  x2 = c(5, 3, 4, 2, 6, 1, 7, 2, 3, 4, 5, 1),
  g = c(1, 2, 1, 2, 1, 2, 3, 3, 3, 1, 2, 3),
  z = c(1, 2, 3, 4, 5, 6, M, M, M, 7, 8, M))
write.csv(d, file.path(folder, "missing.csv"), row.names = FALSE, quote = FALSE)

d <- read.csv(file.path(folder, "missing.csv"))
X <- d
X$y[X$y == M] <- NA
X$x1[X$x1 == -99] <- NA
X$z[X$z == M] <- NA
out <- character()
add <- function(...) out <<- c(out, sprintf(...))
for (v in c("y", "x1", "x2", "z")) {
  add("mean %s %.17g", v, colMeans(X[v], na.rm = TRUE))
  gm <- tapply(X[[v]], X$g, mean, na.rm = TRUE)
  for (k in names(gm)) add("gmean %s.%s %.17g", v, k, gm[[k]])
}

fitted <- complete.cases(X[c("y", "x1", "x2")])
b <- coef(lm(y ~ x1 + x2, data = X[fitted, ]))
x1mean <- mean(X$x1[fitted])
x1 <- ifelse(is.na(X$x1), x1mean, X$x1)
pred <- b[1] + b[2] * x1 + b[3] * X$x2
for (t in seq_along(pred)) add("pred %d %.17g", t, pred[t])
pool <- pred[fitted] - X$y[fitted]
for (k in seq_along(pool)) add("pool %d %.17g", k, pool[k])

# The library's generator (statlib_generator.R), seed 12345.
source("tests/gen/statlib_generator.R")
seedState(12345)
for (t in which(is.na(X$y))) {
  m <- meanOfDraws(3, pool)
  add("imputed %d %.17g %.17g", t, pred[t] - m, m)
}
writeLines(out, file.path(folder, "missing_ref.txt"))
