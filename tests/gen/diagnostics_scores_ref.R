# Reference figures for the ML and MAP person scores and the trait summary
# (src/diagnostics/pabili_test.cpp, pscore_output_test.cpp). Needs the R
# packages eRm, numDeriv and psych (Debian r-cran-erm, r-cran-numderiv,
# r-cran-psych). Run from the repository root:
#   Rscript tests/gen/diagnostics_scores_ref.R
# It writes tests/data/diagnostics/scores_ref.txt, lines of blank-separated
# fields:
#   rasch_item  j  b                 difficulty of Rasch item j (-betapar)
#   rasch       r  theta  se         eRm::person.parameter at raw score r
#   score  fixture  method  sigma  pattern  theta  se
#       fixture 2pl or 3pl (items below), method ML or MAP, sigma the SD of
#       group 2 (mean 0.5); patterns 1..6 belong to group 1 (mean 0, SD 1),
#       7..12 to group 2; theta maximises the log likelihood (ML) or the log
#       posterior with a normal prior (MAP) by optimize on
#       [mu - 4 sigma, mu + 4 sigma], tol 1e-10; se from numDeriv::hessian
#   unistat  mean  sd  skew  kurt    psych::skew/kurtosi (type 1) of rep(t, f)
suppressMessages({
  library(eRm)
  library(numDeriv)
  library(psych)
})
out <- "tests/data/diagnostics"
dir.create(out, showWarnings = FALSE, recursive = TRUE)
lines <- character()
put <- function(...) lines <<- c(lines, paste(...))
f17 <- function(x) formatC(x, digits = 17, format = "g")

# Rasch: 8 items, 300 simulated persons; no extreme scores matter for the
# item estimates (eRm drops them itself).
set.seed(20261213)
b_true <- seq(-1.5, 1.5, length.out = 8)
theta <- rnorm(300)
X <- sapply(b_true, function(b) as.integer(runif(300) < plogis(theta - b)))
fit <- RM(X)
b <- -fit$betapar
for (j in seq_along(b)) put("rasch_item", j, f17(b[j]))
pp <- person.parameter(fit)
# thetapar and se.theta hold the persons without extreme scores, in order.
th <- pp$thetapar$NAgroup1
se <- pp$se.theta$NAgroup1
raw <- rowSums(X)
rk <- raw[raw > 0 & raw < 8]
stopifnot(length(rk) == length(th))
for (r in 1:7) {
  i <- which(rk == r)[1]
  put("rasch", r, f17(th[i]), f17(se[i]))
}

# 2PL and 3PL: six items; group 2 has item parameters of its own.
items <- list(
  `2pl` = list(
    g1 = list(a = c(0.8, 1.2, 1.5, 0.6, 1.0, 2.0), b = c(-1.0, -0.3, 0.2, 0.5, 1.1, 0.0),
              c = rep(0, 6)),
    g2 = list(a = c(0.9, 1.1, 1.4, 0.7, 1.0, 1.8), b = c(-0.8, -0.2, 0.3, 0.4, 1.0, 0.1),
              c = rep(0, 6))),
  `3pl` = list(
    g1 = list(a = c(1.0, 1.3, 1.6, 0.9, 1.2, 1.8), b = c(-1.0, -0.3, 0.2, 0.5, 1.1, 0.0),
              c = c(0.1, 0.2, 0.15, 0.25, 0.1, 0.2)),
    g2 = list(a = c(1.1, 1.2, 1.5, 1.0, 1.1, 1.7), b = c(-0.9, -0.2, 0.3, 0.6, 1.0, 0.1),
              c = c(0.12, 0.18, 0.15, 0.2, 0.1, 0.22))))
# The patterns (NA missing), the same six for both groups.
pats <- rbind(c(1, 0, 1, 0, 0, 1), c(1, 1, 0, 1, 0, 0), c(0, 1, 1, 1, 1, 0),
              c(1, 1, 1, 0, NA, 0), c(NA, 0, 1, 1, 0, 1), c(1, 0, 0, 0, 1, 1))
loglik <- function(t, it, u) {
  p <- it$c + (1 - it$c) * plogis(it$a * t - it$b)
  ok <- !is.na(u)
  sum(ifelse(u[ok] == 1, log(p[ok]), log(1 - p[ok])))
}
for (fx in names(items)) {
  for (method in c("ML", "MAP")) {
    for (s2 in c(1, 2)) {
      for (k in 1:12) {
        grp <- if (k <= 6) 1 else 2
        mu <- if (grp == 1) 0 else 0.5
        sigma <- if (grp == 1) 1 else s2
        it <- items[[fx]][[grp]]
        u <- pats[(k - 1) %% 6 + 1, ]
        obj <- function(t) {
          v <- -loglik(t, it, u)
          if (method == "MAP") v <- v + (t - mu)^2 / (2 * sigma^2)
          v
        }
        o <- optimize(obj, c(mu - 4 * sigma, mu + 4 * sigma), tol = 1e-10)
        h <- hessian(obj, o$minimum)
        put("score", fx, method, s2, k, f17(o$minimum), f17(sqrt(1 / h[1, 1])))
      }
    }
  }
}

# Trait summary of a larger case.
set.seed(5)
t <- round(rnorm(25), 3)
f <- sample(1:6, 25, replace = TRUE)
x <- rep(t, f)
m <- mean(x)
put("unistat_theta", paste(f17(t), collapse = " "))
put("unistat_freq", paste(f, collapse = " "))
put("unistat", f17(m), f17(sqrt(mean((x - m)^2))), f17(psych::skew(x, type = 1)),
    f17(psych::kurtosi(x, type = 1)))
writeLines(lines, file.path(out, "scores_ref.txt"))
