# Reference figures for the Mokken scale analysis (src/analyses/mokken_test.cpp,
# tests/e2e/mokken_scale). Written from the published definitions
# (Mokken 1971; Sijtsma and Molenaar 2002): the scalability coefficients as
# ratios of observed covariances to the largest covariances the marginals
# allow (the covariance of the two columns sorted), Mokken's z statistics,
# and the automated item selection: start from the qualifying pair of largest
# H_ij (H_ij >= 0.3 as a single-precision bound, |Z_ij| >= 2), add the free
# item that gives the largest scale H while its own H_i in the scale is at
# least the bound and its Z_i at least 2, start a new scale when none does.
# Run from the repository root:
#   Rscript tests/gen/analyses_mokken_ref.R
# It writes into tests/data/analyses/:
#   mokken_binary.dat  300 rows of 8 binary items (0/1) from one Rasch trait;
#                      three rows carry the omitted code 9
#   mokken_graded.dat  500 rows of 12 four-category items (coded 1..4): odd
#                      items measure one trait, even items a second,
#                      independent one
#   mokken_ref.txt     lines "set figure i j value" (j 0 where unused):
#                      MEAN, V, VMAX, HIJ, ZIJ, HI, ZI, H, Z; selection lines
#                      "set SEL s k item value" (k-th item to join scale s,
#                      value the pair's H for the first two, else the scale's
#                      H with the item); "set END 0 0 lessthan" (1 when the
#                      selection ended on "LESS THAN TWO ITEMS").
out <- "tests/data/analyses"
dir.create(out, showWarnings = FALSE, recursive = TRUE)
LOWBND <- 0.30000001192092896
ZC <- 2

set.seed(91001)
n1 <- 300
th <- rnorm(n1)
b <- seq(-1.5, 1.5, length.out = 8)
binary <- sapply(b, function(bj) as.integer(runif(n1) < plogis(1.7 * (th - bj))))
binary[cbind(c(17, 120, 233), c(2, 5, 8))] <- 9
write.table(binary, file.path(out, "mokken_binary.dat"), row.names = FALSE, col.names = FALSE)

n2 <- 500
t1 <- rnorm(n2)
t2 <- rnorm(n2)
graded <- sapply(1:12, function(j) {
  th <- if (j %% 2 == 1) t1 else t2
  cuts <- c(-1, 0, 1) + (j - 6.5) / 10
  1L + findInterval(1.3 * th + rnorm(n2, sd = 0.9), cuts)
})
write.table(graded, file.path(out, "mokken_graded.dat"), row.names = FALSE, col.names = FALSE)

lines <- character()
fig <- function(set, name, i, j, v) {
  lines <<- c(lines, sprintf("%s %s %d %d %.17g", set, name, i, j, v))
}
pcov <- function(x, y) mean((x - mean(x)) * (y - mean(y)))

analyse <- function(set, X, ncat) {
  valid <- sapply(seq_along(ncat), function(j) {
    x <- X[, j]
    if (ncat[j] == 2) x %in% 0:1 else x >= 1 & x <= ncat[j]
  })
  X <- X[rowSums(!valid) == 0, , drop = FALSE]
  N <- nrow(X)
  I <- ncol(X)
  r <- sqrt(N - 1)
  V <- matrix(0, I, I)
  Vm <- matrix(0, I, I)
  for (i in 1:I) for (j in 1:I) {
    V[i, j] <- pcov(X[, i], X[, j])
    Vm[i, j] <- pcov(sort(X[, i]), sort(X[, j]))
  }
  Hij <- V / Vm
  Zij <- V * r / sqrt(outer(diag(V), diag(V)))
  off <- row(V) != col(V)
  Hi <- sapply(1:I, function(i) sum(V[i, -i]) / sum(Vm[i, -i]))
  Zi <- sapply(1:I, function(i) sum(V[i, -i]) * r / sqrt(V[i, i] * sum(diag(V)[-i])))
  H <- sum(V[off]) / sum(Vm[off])
  up <- upper.tri(V)
  Z <- sum(V[up]) * r / sqrt(sum(outer(diag(V), diag(V))[up]))
  for (i in 1:I) {
    fig(set, "MEAN", i, 0, mean(X[, i]))
    fig(set, "HI", i, 0, Hi[i])
    fig(set, "ZI", i, 0, Zi[i])
    for (j in 1:i) {
      fig(set, "V", i, j, V[i, j])
      fig(set, "VMAX", i, j, Vm[i, j])
      fig(set, "HIJ", i, j, Hij[i, j])
      if (i != j) fig(set, "ZIJ", i, j, Zij[i, j])
    }
  }
  fig(set, "H", 0, 0, H)
  fig(set, "Z", 0, 0, Z)

  # The scale of a set of items with a candidate k: its H, and H_k and Z_k
  # within it.
  scaleh <- function(S, k) {
    S <- c(S, k)
    s1 <- sapply(S, function(a) sum(V[a, setdiff(S, a)]))
    s2 <- sapply(S, function(a) sum(Vm[a, setdiff(S, a)]))
    o <- setdiff(S, k)
    list(h = sum(s1) / sum(s2), hk = s1[length(S)] / s2[length(S)],
         zk = s1[length(S)] * r / sqrt(V[k, k] * sum(diag(V)[o])))
  }
  f32 <- function(x) as.numeric(readBin(writeBin(x, raw(), size = 4), "numeric", size = 4))
  scale <- integer(I)
  s <- 0
  lessthan <- 0
  repeat {
    s <- s + 1
    best <- 0
    bj <- 0
    bk <- 0
    for (j in 1:I) for (k in 1:I) {
      if (j == k || scale[j] || scale[k]) next
      if (Hij[j, k] >= LOWBND && abs(Zij[j, k]) >= ZC && Hij[j, k] >= best) {
        best <- f32(Hij[j, k])
        bj <- j
        bk <- k
      }
    }
    if (bj == 0) {
      lessthan <- 1
      break
    }
    scale[c(bj, bk)] <- s
    fig(set, "SEL", s, 1, bj)
    fig(set, "SELH", s, 1, Hij[bj, bk])
    fig(set, "SEL", s, 2, bk)
    fig(set, "SELH", s, 2, Hij[bj, bk])
    k <- 2
    while (any(scale == 0)) {
      S <- which(scale == s)
      bestc <- 0
      cand <- 0
      for (c in which(scale == 0)) {
        e <- scaleh(S, c)
        v <- e$h
        if (e$zk < ZC) v <- -97
        if (e$hk < LOWBND) v <- -98
        if (v > bestc) {
          bestc <- f32(v)
          cand <- c
          vc <- v
        }
      }
      if (bestc < LOWBND) break
      k <- k + 1
      scale[cand] <- s
      fig(set, "SEL", s, k, cand)
      fig(set, "SELH", s, k, vc)
    }
    if (all(scale > 0)) break
  }
  fig(set, "END", 0, 0, lessthan)
}

analyse("binary", binary, rep(2, 8))
analyse("graded", graded, rep(4, 12))
writeLines(lines, file.path(out, "mokken_ref.txt"))
