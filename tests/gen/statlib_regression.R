# Reference figures of the statistics library's multiple regression on the
# regression fixture (tests/data/statlib/regression.csv, written here too).
# Columns: y x1 x2 x3 x4 dup konst yconst; x2 has the missing code -9
# (kind 1), y one marker 1e35; the Java test leaves case 5 (from 1) out of
# its case selection, so 23 of the 26 cases are used.
# Output: regression_ref.txt, blocks "== <tag>" whose lines must appear in
# that order in the listing <stem>_<tag>.out; regression_arrays.txt, the
# fitted values and residuals of the tags std and hier in file order.
# Run from the repository root:  Rscript tests/gen/statlib_regression.R
suppressPackageStartupMessages(library(car))
folder <- "tests/data/statlib"
set.seed(5011)
n <- 26
x1 <- round(rnorm(n, 10, 2), 2)
x2 <- round(rnorm(n, 5, 1.5), 2)
x3 <- round(runif(n, 0, 4), 2)
x4 <- round(rnorm(n, 0, 1), 2)
y <- round(2 + 1.5 * x1 - 0.8 * x2 + 0.35 * x3 + rnorm(n, 0, 1.8), 2)
x2[9] <- -9
y[14] <- 1e35
d <- data.frame(y, x1, x2, x3, x4, dup = x1, konst = 7, yconst = 3)
write.csv(d, file.path(folder, "regression.csv"), row.names = FALSE, quote = FALSE)

d <- read.csv(file.path(folder, "regression.csv"))
used <- d$y != 1e35 & d$x2 != -9 & seq_len(n) != 5
u <- d[used, ]
N <- nrow(u)
lines <- character()
add <- function(...) lines <<- c(lines, sprintf(...))

# The report of one fit of y on the named predictors (raw data).
report <- function(preds, backward = FALSE) {
  f <- if (length(preds)) reformulate(preds, "y") else y ~ 1
  fit <- lm(f, data = u)
  k <- length(preds)
  e <- residuals(fit)
  SSE <- sum(e^2); SST <- sum((u$y - mean(u$y))^2); SSR <- max(SST - SSE, 0)
  dfE <- N - k - 1
  MSE <- SSE / dfE
  # without a term (the intercept's step) the regression mean square, F
  # and p are not defined (0 degrees of freedom): NA
  if (k) {
    MSR <- SSR / k
    Fv <- MSR / MSE
    p <- pf(Fv, k, dfE, lower.tail = FALSE)
    add("%-11s% 18.3f %5d %13.3f %8.3f %8.3f", "REGRESSION", SSR, k, MSR, Fv, p)
  } else {
    add("%-11s% 18.3f %5d %13s %8s %8s", "REGRESSION", SSR, k, "NA", "NA", "NA")
  }
  add("%-11s% 18.3f %5d %13.3f", "RESIDUAL", SSE, dfE, MSE)
  add("TOTAL      %18.3f %5d", SSR + SSE, k + dfE)
  add("Number of obs.     =  %8d", N)
  if (k) {
    R2 <- SSR / SST
    add("Multiple R         =%10.4f", sqrt(R2))
    add("R-square           =%10.4f", R2)
    add("Adjusted R-square  =%10.4f", R2 - k * (1 - R2) / dfE)
    add("F(%3d,%6d)      =%10.4f", k, dfE, Fv)
    add("Prob > F           =%10.4f", p)
    add("Std. Error of Est. =%10.4f", sqrt(SSE / dfE))
  }
  add("Durbin-Watson Stat.=%10.4f", sum(diff(e)^2) / sum(e^2))
  b <- coef(fit)
  ord <- sqrt(diag(vcov(fit)))
  hc3 <- sqrt(diag(hccm(fit, type = "hc3")))
  t <- b / hc3
  pt2 <- 2 * pt(-abs(t), dfE)
  F2 <- pmin(t^2, 999.999)
  for (j in seq_along(b)) {
    s <- if (j == 1) sprintf("Intercept%13.3f%13.3f%13.3f        %8.3f%7.3f", b[j], ord[j],
                             hc3[j], t[j], pt2[j])
         else sprintf("%9s%13.3f%13.3f%13.3f%8.3f%8.3f%7.3f", preds[j - 1], b[j], ord[j],
                      hc3[j], sd(u[[preds[j - 1]]]) * b[j] / sd(u$y), t[j], pt2[j])
    if (backward && k) s <- paste0(s, sprintf("%8.3f", F2[j]))
    lines <<- c(lines, s)
  }
  list(fit = fit, F2 = F2[-1])
}

add("== std")
r <- report(c("x1", "x2", "x3", "x4"))
arrays <- sprintf("std %.17g %.17g", fitted(r$fit), residuals(r$fit))

add("== hier")
for (s in 0:3) {
  add("STEP %2d", s + 1)
  if (s) add("VARIABLE ENTERED: %s", c("x1", "x2", "x3")[s])
  r <- report(c("x1", "x2", "x3")[seq_len(s)])
}
arrays <- c(arrays, sprintf("hier %.17g %.17g", fitted(r$fit), residuals(r$fit)))

all <- c("x1", "x2", "x3", "x4")
add("== fwd")
cur <- character()
for (s in 0:4) {
  add("STEP %2d", s + 1)
  if (s) add("VARIABLE ENTERED: %s", cur[s])
  r <- report(cur)
  out <- setdiff(all, cur)
  if (!length(out)) break
  a <- add1(r$fit, scope = reformulate(all, "y"), test = "F")
  Fs <- a[out, "F value"]
  add("VARIABLE   F-TO-ENTER")
  for (j in seq_along(out)) add("%9s%12.3f", out[j], Fs[j])
  add("F-RATIO > 3.84 will be entered.")
  best <- max(which(Fs == max(Fs)))
  if (Fs[best] < 3.84) {
    add("F-levels or tolerance do not allow additional steps.")
    break
  }
  cur <- c(cur, out[best])
}

add("== bwd")
cur <- all
for (s in 0:4) {
  add("STEP %2d", s + 1)
  if (s) add("VARIABLE REMOVED: %s", removed)
  r <- report(cur, backward = TRUE)
  if (!length(cur)) break
  add("F-RATIO < 2.71 will be removed.")
  m <- min(r$F2)
  if (m > 2.71) {
    add("F-levels or tolerance do not allow additional steps.")
    break
  }
  removed <- cur[max(which(r$F2 == m))]
  cur <- setdiff(cur, removed)
}

writeLines(lines, file.path(folder, "regression_ref.txt"))
writeLines(arrays, file.path(folder, "regression_arrays.txt"))
