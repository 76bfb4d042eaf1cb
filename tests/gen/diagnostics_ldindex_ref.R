# Reference figures of the local dependence index (src/diagnostics/ldindex.*),
# written with base R only: six dichotomous items (item 5 with a guessing
# parameter), the 15-node grid on -4..4 with normal weights times the
# spacing, 40 response patterns with frequencies, six of them with an answer
# missing (9).
# The model's own probabilities in double precision (no cap where the
# logit is large; 1 - P of the 2PL as plogis of the negated logit). Output:
#   tests/data/diagnostics/ldindex_ref.txt
#     item a b c                          the parameters
#     pattern r1 .. r6 f                  the pattern table
#     pair j k X2 G2 Phi Tau              every pair j > k (NA: undefined)
# Run from the checkout: Rscript tests/gen/diagnostics_ldindex_ref.R
a <- c(1.0, 0.8, 1.3, 0.6, 1.1, 0.9); b <- c(-0.5, 0.2, 0.6, -1.0, 0.0, 1.1)
cc <- c(0, 0, 0, 0, 0.2, 0)
Q <- 15; h <- 8 / (Q - 1); x <- -4 + (0:(Q - 1)) * h; w <- exp(-x^2 / 2) / 2.5066282749176025 * h
set.seed(73)
th <- rnorm(400)
resp <- sapply(1:6, function(j) {
  p <- cc[j] + (1 - cc[j]) * plogis(a[j] * th - b[j]); as.integer(runif(400) < p) })
resp[sample(length(resp), 30)] <- 9L
key <- apply(resp, 1, paste, collapse = " ")
tab <- table(key)
srt <- names(sort(tab, decreasing = TRUE)); miss <- grepl("9", srt)
keep <- c(srt[!miss][1:34], srt[miss][1:6])
pats <- t(sapply(strsplit(keep, " "), as.integer)); freq <- as.integer(tab[keep])
prob <- function(j, r) {   # at every node
  z <- a[j] * x - b[j]
  if (r == 1) cc[j] + (1 - cc[j]) * plogis(z) else (1 - cc[j]) * plogis(-z)
}
out <- file("tests/data/diagnostics/ldindex_ref.txt", "w")
for (j in 1:6) cat(sprintf("item %.17g %.17g %.17g\n", a[j], b[j], cc[j]), file = out)
for (p in 1:40) cat("pattern", pats[p, ], freq[p], "\n", file = out)
num <- function(v) if (is.finite(v)) sprintf("%.17g", v) else "NA"
for (j in 2:6) for (k in 1:(j - 1)) {
  ok <- pats[, j] %in% 0:1 & pats[, k] %in% 0:1
  O <- E <- numeric(4); n <- sum(freq[ok])
  for (rj in 0:1) for (rk in 0:1) {
    i <- 2 * rj + rk + 1
    O[i] <- sum(freq[ok & pats[, j] == rj & pats[, k] == rk])
    E[i] <- n * sum(prob(j, rj) * prob(k, rk) * w)
  }
  X2 <- sum((O - E)^2 / E); G2 <- 2 * sum(ifelse(O > 0, O * log(O / E), 0))
  R0 <- O[1] + O[2]; R1 <- O[3] + O[4]; K0 <- O[1] + O[3]; K1 <- O[2] + O[4]
  eR0 <- E[1] + E[2]; eR1 <- E[3] + E[4]; eK0 <- E[1] + E[3]; eK1 <- E[2] + E[4]
  po <- (O[1] * O[4] - O[2] * O[3]) / sqrt(R0 * R1 * K0 * K1)
  pe <- (E[1] * E[4] - E[2] * E[3]) / sqrt(eR0 * eR1 * eK0 * eK1)
  V <- 1 - po^2 + (po + 0.5 * po^3) * (R0 - R1) * (K0 - K1) / sqrt(R0 * R1 * K0 * K1) -
    0.75 * po^2 * ((R0 - R1)^2 / (R0 * R1) + (K0 - K1)^2 / (K0 * K1))
  Phi <- (po - pe) / sqrt(V)
  Tau <- (log(O[1] * O[4] / (O[2] * O[3])) - log(E[1] * E[4] / (E[2] * E[3]))) / sqrt(sum(1 / O))
  cat("pair", j, k, num(X2), num(G2), num(Phi), num(Tau), "\n", file = out)
}
close(out)
