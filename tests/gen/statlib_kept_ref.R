# Reference figures of regressions and a general linear model whose
# predictors have large means beside their spread, and whose factor has
# missing values, on tests/data/statlib/kept.csv (written here too).
# Columns: y service phdyear ysleep year prestige type educ. phdyear (about
# 1990) goes closely with service; year is 2000 plus a day count; type is a
# factor 1-3 with three missing markers (1e35) and two cases of the code -9,
# which the fixture declares missing (kind 1); y has one marker (case 7).
# Output: kept_ref.txt, blocks "== <tag>" whose lines must appear in that
# order in the listing of the tag (the regressions' coefficient lines as
# R's lm gives them, the general linear model's Type III rows as car's
# Anova with sum contrasts, on the cases R keeps).
# Run from the repository root:  Rscript tests/gen/statlib_kept_ref.R
suppressPackageStartupMessages(library(car))
folder <- "tests/data/statlib"
set.seed(1630)
n <- 40
phd <- round(runif(n, 2, 40))
service <- pmax(0, phd - round(runif(n, 0, 6)))
phdyear <- 2008 - phd
y <- round(90000 + 1600 * phd - 900 * service + rnorm(n, 0, 9000))
y[7] <- 1e35
day <- rep(0:9, length.out = n)
year <- 2000 + day
ysleep <- round(250 + 10.5 * day + rnorm(n, 0, 30), 2)
type <- sample(1:3, n, replace = TRUE)
educ <- round(rnorm(n, 11, 2.5), 2)
prestige <- round(20 + 4 * educ + c(0, 8, -5)[type] + rnorm(n, 0, 6), 1)
type[c(3, 18, 29)] <- 1e35
type[c(11, 35)] <- -9
d <- data.frame(y, service, phdyear, ysleep, year, prestige, type, educ)
write.csv(d, file.path(folder, "kept.csv"), row.names = FALSE, quote = FALSE)

d <- read.csv(file.path(folder, "kept.csv"))
lines <- character()
add <- function(...) lines <<- c(lines, sprintf(...))

# The coefficient lines of a fit (raw data: ordinary and HC3 errors, beta,
# t over the HC3 error); with no residual degrees of freedom the errors, t
# and p are NA.
coefficientLines <- function(fit, u, dep, preds) {
  b <- coef(fit)
  dfE <- df.residual(fit)
  if (dfE > 0) {
    ord <- sprintf("%13.3f", sqrt(diag(vcov(fit))))
    X <- model.matrix(fit)
    h <- hatvalues(fit)
    bread <- chol2inv(qr.R(fit$qr))
    hc3 <- sqrt(diag(bread %*% crossprod(X * (residuals(fit) / (1 - h))) %*% bread))
    t <- b / hc3
    tt <- sprintf("%8.3f", t)
    pp <- sprintf("%7.3f", 2 * pt(-abs(t), dfE))
    hc <- sprintf("%13.3f", hc3)
  } else {
    ord <- hc <- rep(sprintf("%13s", "NA"), length(b))
    tt <- rep(sprintf("%8s", "NA"), length(b))
    pp <- rep(sprintf("%7s", "NA"), length(b))
  }
  for (j in seq_along(b)) {
    beta <- if (j == 1) "        " else sprintf("%8.3f", sd(u[[preds[j - 1]]]) * b[j] / sd(u[[dep]]))
    # the constant's HC3 error and t rest on a difference of large sums
    # here: its line is compared up to its ordinary error
    if (j == 1) add("Intercept%13.3f%s", b[j], ord[j])
    else add("%9s%13.3f%s%s%s%s%s", preds[j - 1], b[j], ord[j], hc[j], beta, tt[j], pp[j])
  }
}

report <- function(u, dep, preds) {
  fit <- lm(reformulate(preds, dep), data = u)
  k <- length(preds)
  N <- nrow(u)
  e <- residuals(fit)
  SSE <- sum(e^2); SST <- sum((u[[dep]] - mean(u[[dep]]))^2); SSR <- SST - SSE
  dfE <- N - k - 1
  add("Number of obs.     =  %8d", N)
  if (dfE > 0) {
    Fv <- (SSR / k) / (SSE / dfE)
    add("R-square           =%10.4f", SSR / SST)
    add("F(%3d,%6d)      =%10.4f", k, dfE, Fv)
  }
  add("=======REGRESSION COEFFICIENTS=======")
  coefficientLines(fit, u, dep, preds)
  fit
}

u <- d[d$y != 1e35, ]
# Swept on raw cross products, the constant's row would be inflated past
# 1/1e-5 by these two predictors: the fixture shows that fault.
X <- cbind(1, u$service, u$phdyear)
stopifnot(nrow(u) * solve(crossprod(X))[1, 1] > 1e5)
add("== reg")
invisible(report(u, "y", c("service", "phdyear")))
# comb = 11 phdyear + 4 service (made with the fixture), the last of three
# collinear predictors and y's best single one: lm leaves it out
u$comb <- 11 * u$phdyear + 4 * u$service
stopifnot(is.na(coef(lm(y ~ service + phdyear + comb, u))[["comb"]]),
          abs(cor(u$y, u$comb)) > max(abs(cor(u$y, u$service)), abs(cor(u$y, u$phdyear))))
add("== coll")
invisible(report(u, "y", c("service", "phdyear")))
add("== miss")
invisible(report(u, "y", c("service", "phdyear")))
add("== fwd")
preds <- c("service", "phdyear")
cur <- character()
for (s in 0:2) {
  add("STEP %2d", s + 1)
  if (s) add("VARIABLE ENTERED: %s", cur[s])
  if (s == 2) {
    report(u, "y", preds)
    break
  }
  fit <- lm(if (s) reformulate(cur, "y") else y ~ 1, data = u)
  out <- setdiff(preds, cur)
  a <- add1(fit, scope = reformulate(preds, "y"), test = "F")
  Fs <- a[out, "F value"]
  add("VARIABLE   F-TO-ENTER")
  for (j in seq_along(out)) add("%9s%12.3f", out[j], Fs[j])
  # the Java call's F to enter is 0.1, below every F here
  add("F-RATIO > 0.10 will be entered.")
  stopifnot(max(Fs) > 0.1)
  cur <- c(cur, out[max(which(Fs == max(Fs)))])
}
add("== sleep")
invisible(report(d, "ysleep", "year"))
# three cases (1, 2 and 4), two predictors: no residual degrees of freedom
add("== zdf")
invisible(report(d[c(1, 2, 4), ], "prestige", c("educ", "ysleep")))
add("== zdfstep")
invisible(report(d[c(1, 2, 4), ], "prestige", c("educ", "ysleep")))

# The general linear model on the cases with a type: R's model frame drops
# the markers and the declared code.
g <- d[d$type %in% 1:3, ]
g$type <- factor(g$type)
fit <- lm(prestige ~ type + educ, data = g, contrasts = list(type = "contr.sum"))
a <- Anova(fit, type = 3)
N <- nrow(g)
q <- length(coef(fit))
sse <- sum(residuals(fit)^2)
add("== glm")
add(" Number of observations ....................%8d", N)
rows <- c("type", "educ")
for (k in seq_along(rows)) {
  r <- a[rows[k], ]
  add("%-22s%14.3f%7d%12.3f%10.3f%7.3f", c("type (t)", "educ")[k], r[["Sum Sq"]],
      as.integer(r[["Df"]]), r[["Sum Sq"]] / r[["Df"]], r[["F value"]], r[["Pr(>F)"]])
}
add("%-22s%14.3f%7d%12.3f", "Error", sse, N - q, sse / (N - q))
writeLines(lines, file.path(folder, "kept_ref.txt"))
