# factor_polyc.R: reference figures for the normal rectangle probabilities,
# the cell-probability derivatives and the pair estimates of the polychoric
# correlations, from R's pbivnorm, mvtnorm and polycor.
#
# Run from the repository root:
#   Rscript tests/gen/factor_polyc.R
# It writes tests/data/factor/{bivnor,mulnor,sdpar,polychor}_ref.txt; values
# with 17 significant digits, one record per line, fields separated by blanks.

suppressMessages({ library(pbivnorm); library(mvtnorm); library(polycor) })
set.seed(20261212)
g <- function(x) formatC(x, digits = 17, format = "g")
out <- "tests/data/factor"

## BIVNOR: P(X > h, Y > k) on a grid, equal limits included
con <- file(file.path(out, "bivnor_ref.txt"), "w")
cat("# h k r P(X>h,Y>k) from pbivnorm\n", file = con)
hs <- c(-3.2, -1.5, -0.3, 0, 0.7, 2, 3.5)
rs <- c(-0.999, -0.95, -0.5, -0.1, 0.3, 0.8, 0.95, 0.999)
for (h in hs) for (k in hs) for (r in rs)
  cat(g(h), g(k), g(r), g(pbivnorm(-h, -k, r)), "\n", file = con)
close(con)

## MULNOR: orders 3 to 7, random correlation matrices, mixed interval codes
con <- file(file.path(out, "mulnor_ref.txt"), "w")
cat("# n eps | inf(n) | lower(n) | upper(n) | sigma(n(n-1)/2, strict lower by rows) | prob err\n",
    file = con)
ncase <- c(`3` = 4, `4` = 3, `5` = 3, `6` = 2, `7` = 1)
epsv <- c(`3` = 1e-5, `4` = 1e-4, `5` = 1e-4, `6` = 1e-3, `7` = 1e-3)
for (n in 3:7) for (cs in seq_len(ncase[[as.character(n)]])) {
  L <- matrix(runif(n * 2, -0.7, 0.8), n, 2)
  S <- L %*% t(L)
  S <- S + diag(pmax(0.15, 1 - diag(S)))
  S <- cov2cor(S)
  inf <- sample(0:2, n, replace = TRUE)
  lo <- round(runif(n, -1.8, 0.2), 3)
  up <- round(lo + runif(n, 0.4, 2.5), 3)
  lw <- ifelse(inf == 1, -Inf, lo)
  uw <- ifelse(inf == 0, Inf, up)
  p <- pmvnorm(lower = lw, upper = uw, corr = S,
               algorithm = GenzBretz(maxpts = 1e7, abseps = 1e-7, releps = 0))
  sig <- c()
  for (i in 2:n) for (j in 1:(i - 1)) sig <- c(sig, S[i, j])
  cat(n, g(epsv[[as.character(n)]]), "|", inf, "|", g(lo), "|", g(up), "|", g(sig), "|",
      g(p[1]), g(attr(p, "error")), "\n", file = con)
}
close(con)

## SDPAR: the closed form of the derivatives; the outermost thresholds of
## either variable stand for minus and plus infinity (probability 0 and 1,
## density 0), inner limits get the exact normal probability
z2 <- function(x, y, r) exp(-(x^2 + y^2 - 2 * r * x * y) / (2 * (1 - r^2))) / (2 * pi * sqrt(1 - r^2))
con <- file(file.path(out, "sdpar_ref.txt"), "w")
cat("# case ki kj rho | tau1(ki+1) | tau2(kj+1), then lines: case a b k dP\n", file = con)
sd_cases <- list(
  list(t1 = c(-5, -0.5, 0.6, 5), t2 = c(-5, -1, 0.2, 1.1, 5), r = 0.45),
  list(t1 = c(-5, -4.2, 0.3, 2.2, 5), t2 = c(-5, 0.1, 5), r = -0.7),
  list(t1 = c(-5.3, -4.6, -1.2, 4.5, 5), t2 = c(-5, -2, -0.4, 0.9, 4.2, 5), r = 0.93))
for (cs in seq_along(sd_cases)) {
  t1 <- sd_cases[[cs]]$t1; t2 <- sd_cases[[cs]]$t2; r <- sd_cases[[cs]]$r
  ki <- length(t1) - 1; kj <- length(t2) - 1
  cat("case", cs, ki, kj, g(r), "|", g(t1), "|", g(t2), "\n", file = con)
  tau <- list(t1, t2); K <- c(ki, kj); sr <- sqrt(1 - r^2)
  for (a in 1:ki) for (b in 1:kj) {
    cell <- c(a, b); k <- 0
    for (v in 1:2) {
      o <- 3 - v
      for (m in 2:K[v]) {
        k <- k + 1
        cv <- cell[v]; co <- cell[o]
        if (m == cv) s <- -1 else if (m == cv + 1) s <- 1 else s <- 0
        d <- 0
        if (s != 0) {
          t <- tau[[v]][m]
          lim <- function(m) {
            if (m <= 1) return(0)
            if (m >= K[o] + 1) return(1)
            pnorm((tau[[o]][m] - r * t) / sr)
          }
          d <- s * dnorm(t) * (lim(co + 1) - lim(co))
        }
        cat("d", cs, a, b, k, g(d), "\n", file = con)
      }
    }
    corner <- function(m1, m2) {
      if (m1 <= 1 || m1 >= ki + 1 || m2 <= 1 || m2 >= kj + 1) return(0)
      z2(t1[m1], t2[m2], r)
    }
    d <- corner(a + 1, b + 1) - corner(a, b + 1) - corner(a + 1, b) + corner(a, b)
    cat("d", cs, a, b, ki + kj - 1, g(d), "\n", file = con)
  }
}
close(con)

## Pair estimates: polychor ML with a tight optimizer, on tables without
## empty cells, and on the 0.5-corrected tables with empty cells; the
## expected-information standard errors from differentiated pbivnorm cells;
## the weighted correlation of the category numbers (cov.wt)
cellprob <- function(th, ki, kj) {
  t1 <- c(-Inf, th[seq_len(ki - 1)], Inf)
  t2 <- c(-Inf, th[ki - 1 + seq_len(kj - 1)], Inf)
  r <- th[length(th)]
  F <- function(x, y) {
    if (x == -Inf || y == -Inf) return(0)
    if (x == Inf && y == Inf) return(1)
    if (x == Inf) return(pnorm(y))
    if (y == Inf) return(pnorm(x))
    pbivnorm(x, y, r)
  }
  P <- matrix(0, ki, kj)
  for (a in 1:ki) for (b in 1:kj)
    P[a, b] <- F(t1[a + 1], t2[b + 1]) - F(t1[a], t2[b + 1]) - F(t1[a + 1], t2[b]) + F(t1[a], t2[b])
  as.vector(P)
}
tables <- list(
  t22 = matrix(c(40, 12, 9, 39), 2, 2),
  t22s = matrix(c(70, 4, 6, 20), 2, 2),
  t34 = matrix(c(20, 11, 5, 14, 18, 9, 6, 15, 17, 3, 9, 22), 3, 4),
  t55 = matrix(c(15, 8, 4, 2, 1, 9, 14, 9, 5, 2, 4, 10, 18, 9, 4, 2, 5, 10, 16, 8,
                 1, 2, 5, 9, 14), 5, 5),
  tskew = matrix(c(60, 25, 10, 4, 20, 30, 15, 6, 5, 12, 14, 9), 4, 3),
  e1 = matrix(c(30, 10, 4, 12, 20, 9, 0, 8, 25), 3, 3),
  e3 = matrix(c(25, 9, 0, 0, 11, 18, 7, 0, 3, 10, 16, 8), 3, 4),
  e5 = matrix(c(20, 6, 0, 0, 5, 14, 6, 0, 0, 4, 12, 7, 0, 0, 5, 15), 4, 4))
con <- file(file.path(out, "polychor_ref.txt"), "w")
cat("# name ki kj | counts by columns | rho | row cuts | col cuts | se by info (or -) | cov.wt r\n",
    file = con)
for (nm in names(tables)) {
  tab <- tables[[nm]]
  ki <- nrow(tab); kj <- ncol(tab)
  tc <- tab; tc[tc == 0] <- 0.5
  pc <- polychor(tc, ML = TRUE, std.err = TRUE,
                 control = list(reltol = 1e-12, maxit = 1e5))
  th <- c(pc$row.cuts, pc$col.cuts, pc$rho)
  se <- "-"
  if (nm %in% c("t34", "t55")) {
    n <- sum(tab)
    f0 <- cellprob(th, ki, kj)
    D <- sapply(seq_along(th), function(k) {
      h <- 1e-5; tp <- th; tm <- th; tp[k] <- tp[k] + h; tm[k] <- tm[k] - h
      (cellprob(tp, ki, kj) - cellprob(tm, ki, kj)) / (2 * h)
    })
    I <- t(D) %*% (D / f0)
    se <- g(sqrt(diag(solve(I)) / n))
  }
  x <- as.vector(row(tc)); y <- as.vector(col(tc))
  cw <- cov.wt(cbind(x, y), wt = as.vector(tc) / sum(tc), cor = TRUE)$cor[1, 2]
  cat(nm, ki, kj, "|", g(as.vector(tab)), "|", g(pc$rho), "|", g(pc$row.cuts), "|",
      g(pc$col.cuts), "|", se, "|", g(cw), "\n", file = con)
}
close(con)
