# The pairs fixture of the nonparametric tests and R's figures for it.
#
# tests/data/statlib/pairs.csv: 120 cases of five variables without ties:
#   a        normal values;
#   b        a plus noise (related to a);
#   c        normal values shifted by 0.3;
#   e        a, with 7 cases changed (7 nonzero differences with a);
#   f        a plus noise, missing (1e35) in 10 cases.
# tests/data/statlib/pairs_ref.txt, one line per figure, "row column key
# value" for the pairs (variable positions from 0, column < row; the
# differences are column minus row) and "friedman - key value":
#   N P     nonzero and positive differences;
#   signp   binom.test(P, N) for N <= 100, prop.test(P, N) beyond;
#   T wp    smaller like-signed rank sum; wilcox.test paired, exact for n <= 8,
#           normal without continuity correction beyond;
#   tau taup  cor(kendall); cor.test(kendall, exact = FALSE, continuity = FALSE);
#   rho rhop  cor.test(spearman, exact = FALSE);
#   D lambda  ks.test's statistic and lambda = D sqrt(nA nB / (nA + nB)) (each
#           sample its own present values); kolmogorov(lambda) is added by
#           statlib_pairs_ks.py (python3-scipy);
#   friedman: R1..R4 rank sums, Fr, W, p of friedman.test on a, b, c, f
#           over the complete cases.
# Further down: a small pair with ties (ties.csv, ties_ref.txt).
# Pairwise deletion: a pair takes the cases in which both values are present.
# Run from the repository root:  Rscript tests/gen/statlib_pairs_ref.R
set.seed(20261213)
n <- 120
a <- round(rnorm(n), 6)
b <- round(a + rnorm(n, sd = 0.8), 6)
c <- round(rnorm(n) + 0.3, 6)
e <- a
changed <- c(3, 17, 29, 44, 58, 71, 90)
e[changed] <- round(a[changed] + c(0.31, -0.12, 0.57, 0.83, -0.46, 1.19, 0.05), 6)
f <- round(a + rnorm(n, sd = 0.5), 6)
f[c(5, 12, 33, 47, 60, 61, 88, 99, 110, 118)] <- 1e35
data <- data.frame(a = a, b = b, c = c, e = e, f = f)
for (v in names(data)) {
  x <- data[[v]][data[[v]] != 1e35]
  stopifnot(!anyDuplicated(x))
}
write.csv(data, "tests/data/statlib/pairs.csv", row.names = FALSE, quote = FALSE)

out <- character(0)
put <- function(...) out <<- c(out, paste(...))
num <- function(x) sprintf("%.17g", x)
for (i in 1:4) for (j in 0:(i - 1)) {
  x <- data[[j + 1]]; y <- data[[i + 1]]
  both <- x != 1e35 & y != 1e35
  d <- x[both] - y[both]
  nz <- d[d != 0]
  N <- length(nz); P <- sum(nz > 0)
  put(i, j, "N", N); put(i, j, "P", P)
  signp <- if (N <= 100) binom.test(P, N)$p.value else prop.test(P, N)$p.value
  put(i, j, "signp", num(signp))
  stopifnot(!anyDuplicated(abs(nz)))
  if (N <= 8) {
    w <- wilcox.test(nz, exact = TRUE)
  } else {
    w <- wilcox.test(nz, exact = FALSE, correct = FALSE)
  }
  V <- unname(w$statistic)
  put(i, j, "T", num(min(V, N * (N + 1) / 2 - V)))
  put(i, j, "wp", num(w$p.value))
  xs <- x[both]; ys <- y[both]
  put(i, j, "tau", num(cor(xs, ys, method = "kendall")))
  put(i, j, "taup", num(cor.test(xs, ys, method = "kendall", exact = FALSE,
                                 continuity = FALSE)$p.value))
  s <- cor.test(xs, ys, method = "spearman", exact = FALSE)
  put(i, j, "rho", num(unname(s$estimate)))
  put(i, j, "rhop", num(s$p.value))
  A <- x[x != 1e35]; B <- y[y != 1e35]
  D <- unname(suppressWarnings(ks.test(A, B))$statistic)
  put(i, j, "D", num(D))
  put(i, j, "lambda", num(D * sqrt(length(A) * length(B) / (length(A) + length(B)))))
}
complete <- apply(data != 1e35, 1, all)
m <- as.matrix(data[complete, c("a", "b", "c", "f")])
ranks <- t(apply(m, 1, rank))
R <- colSums(ranks)
fr <- friedman.test(m)
Fr <- unname(fr$statistic)
put("friedman", "-", "R1", num(R[1])); put("friedman", "-", "R2", num(R[2]))
put("friedman", "-", "R3", num(R[3])); put("friedman", "-", "R4", num(R[4]))
put("friedman", "-", "Fr", num(Fr))
put("friedman", "-", "W", num(Fr / (nrow(m) * (ncol(m) - 1))))
put("friedman", "-", "p", num(fr$p.value))
writeLines(out, "tests/data/statlib/pairs_ref.txt")

# tests/data/statlib/ties.csv: two variables of 40 cases with many ties;
# ties_ref.txt: Spearman's rho, Kendall's tau-b and the Kolmogorov-Smirnov D
# of the pair (column x, row y), lines "key value".
x <- round(rnorm(40), 1)
y <- round(x + rnorm(40), 1)
write.csv(data.frame(x = x, y = y), "tests/data/statlib/ties.csv", row.names = FALSE,
          quote = FALSE)
writeLines(c(paste("rho", num(cor(rank(x), rank(y)))),
             paste("tau", num(cor(x, y, method = "kendall"))),
             paste("D", num(unname(suppressWarnings(ks.test(x, y))$statistic)))),
           "tests/data/statlib/ties_ref.txt")
