# factor_tetra.R: reference figures of the tetrachoric path: the
# Bonett-Price correlations of 8 binary items and the weight matrix of the
# first 5 from their 2-, 3- and 4-way tables, written out in full from the
# formulas (not from the program's code).
#
# Run from the repository root:
#   Rscript tests/gen/factor_tetra.R > tests/data/factor/tetra_ref.txt
# Output: "data" then 300 lines of 8 codes; "rcor" the packed matrix;
# "wmat" the packed weight matrix of the 10 pairs of variables 1..5.

set.seed(777)
g <- function(x) formatC(x, digits = 17, format = "g")
n <- 300; nv <- 8
f <- rnorm(n)
X <- sapply(1:nv, function(v) {
  l <- 0.3 + 0.08 * v
  as.integer(l * f + sqrt(1 - l^2) * rnorm(n) > (v - 4) * 0.2)
})
X[sample(n * nv, 25)] <- sample(c(2L, 9L, -1L), 25, replace = TRUE)  # no response
cat("data\n")
for (m in 1:n) cat(X[m, ], "\n")

cat1 <- function(x) ifelse(x == 0, 1, ifelse(x == 1, 2, NA))
R <- apply(X, 2, cat1)
tab2 <- function(i, j) {  # i > j; cell rj + 2 (ri - 1)
  t <- numeric(4)
  ok <- !is.na(R[, i]) & !is.na(R[, j])
  for (m in which(ok)) { u <- R[m, j] + 2 * (R[m, i] - 1); t[u] <- t[u] + 1 }
  t
}
tet <- function(t) {
  nn <- sum(t)
  if (nn <= 0) return(c(r = 0, var = 0, d = 1))
  pmin <- min(t[1] + t[3], t[1] + t[2], t[3] + t[4], t[2] + t[4]) / nn
  e <- (1 - abs(t[3] - t[2]) / (5 * nn) - (0.5 - pmin)^2) / 2
  f <- t + 0.5
  w <- f[1] * f[4] / (f[2] * f[3])
  r <- cos(pi / (1 + w^e))
  d <- pi * e * w^e * sin(pi / (1 + w^e)) / (1 + w^e)^2
  c(r = r, var = sum(1 / f) * d^2, d = d)
}
rc <- c()
for (i in 1:nv) for (j in 1:i) rc <- c(rc, if (i == j) 1 else tet(tab2(i, j))["r"])
cat("rcor", g(rc), "\n")

# weight matrix of variables 1..5
q <- 5
pairs <- list(); for (i in 2:q) for (j in 1:(i - 1)) pairs[[length(pairs) + 1]] <- c(i, j)
gq <- length(pairs)
W <- matrix(NA, gq, gq)
sgn <- function(u) ifelse(u == 1 | u == 4, 1, -1)
for (a in 1:gq) for (b in 1:gq) {
  p1 <- pairs[[a]]; p2 <- pairs[[b]]
  d1 <- tet(tab2(p1[1], p1[2]))["d"]; d2 <- tet(tab2(p2[1], p2[2]))["d"]
  if (a == b) { W[a, b] <- tet(tab2(p1[1], p1[2]))["var"]; next }
  vars <- sort(unique(c(p1, p2)))
  add <- if (length(vars) == 3) 0.25 else 0.125
  ok <- rowSums(is.na(R[, vars, drop = FALSE])) == 0
  t1 <- tab2(p1[1], p1[2]); t2 <- tab2(p2[1], p2[2])
  s <- 0
  for (cell in 0:(2^length(vars) - 1)) {
    r <- 1 + bitwAnd(bitwShiftR(cell, 0:(length(vars) - 1)), 1)
    names(r) <- vars
    cnt <- sum(apply(R[ok, vars, drop = FALSE], 1, function(z) all(z == r)))
    u <- r[as.character(p1[2])] + 2 * (r[as.character(p1[1])] - 1)
    w <- r[as.character(p2[2])] + 2 * (r[as.character(p2[1])] - 1)
    s <- s + sgn(u) * sgn(w) * (cnt + add) / ((t1[u] + 0.5) * (t2[w] + 0.5))
  }
  W[a, b] <- d1 * d2 * s
}
wp <- c(); for (a in 1:gq) for (b in 1:a) wp <- c(wp, W[a, b])
cat("wmat", g(wp), "\n")
