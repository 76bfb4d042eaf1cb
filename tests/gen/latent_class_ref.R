# Reference figures of the latent class EM (src/analyses/cxem.*), written
# from the model's definition with base R only:
#   tests/data/analyses/lc_mixed.dat   the mixed data set (one row a case):
#       four binary items (0/1, 9 missing), two four-category ordinal items
#       (1..4, 999 missing), the frequency 1, a continuous variable
#   tests/data/analyses/lc_mixed_ref.txt  the EM from the program's starting
#       posteriors (the generator 16807 s mod 2^31 - 1 from 3563456, column
#       by column, each pattern's row normalised): per iteration the relative
#       change and the log-likelihood, then every estimate.
# Run from the checkout: Rscript tests/gen/latent_class_ref.R
set.seed(20261213)
N <- 240; NC <- 3
cls <- sample(1:NC, N, replace = TRUE, prob = c(0.5, 0.3, 0.2))
pb <- rbind(c(0.9, 0.8, 0.85, 0.7), c(0.2, 0.3, 0.6, 0.5), c(0.5, 0.1, 0.15, 0.2))
po <- list(rbind(c(0.1, 0.2, 0.3, 0.4), c(0.4, 0.3, 0.2, 0.1), c(0.25, 0.25, 0.25, 0.25)),
           rbind(c(0.6, 0.2, 0.1, 0.1), c(0.1, 0.1, 0.2, 0.6), c(0.2, 0.5, 0.2, 0.1)))
mu <- c(-1, 1, 2.5)
bin <- sapply(1:4, function(j) rbinom(N, 1, pb[cls, j]))
ord <- sapply(1:2, function(k) sapply(1:N, function(i) sample(1:4, 1, prob = po[[k]][cls[i], ])))
bin[sample(N * 4, 12)] <- 9
ord[sample(N * 2, 10)] <- 999
y <- round(rnorm(N, mu[cls], 1), 4)
dat <- cbind(bin, ord, 1, y)
write.table(dat, "tests/data/analyses/lc_mixed.dat", row.names = FALSE, col.names = FALSE)

# Starting posteriors
s <- 3563456
H <- matrix(0, N, NC)
for (c in 1:NC) for (i in 1:N) { s <- (16807 * s) %% 2147483647; H[i, c] <- s * 2^-31 }
H <- H / rowSums(H)

K <- 4
mstep <- function(H) {
  eta <- colSums(H) / N; eta <- eta / sum(eta)
  PI <- matrix(0, 4, NC)
  for (j in 1:4) { ok <- bin[, j] %in% c(0, 1)
    for (c in 1:NC) PI[j, c] <- sum(H[ok & bin[, j] == 1, c]) / sum(H[ok, c]) }
  PR <- array(0, c(2, K, NC))
  for (k in 1:2) { ok <- ord[, k] %in% 1:K
    for (c in 1:NC) for (x in 1:K) PR[k, x, c] <- sum(H[ok & ord[, k] == x, c]) / sum(H[ok, c]) }
  M <- colSums(H * y) / colSums(H)
  V <- sum(sapply(1:NC, function(c) sum((y - M[c])^2 * H[, c]))) / N
  list(eta = eta, PI = PI, PR = PR, M = M, V = V)
}
estep <- function(p) {
  lt <- matrix(0, N, NC)
  for (c in 1:NC) {
    l <- rep(log(p$eta[c]), N)
    for (j in 1:4) l <- l + ifelse(bin[, j] == 1, log(p$PI[j, c]),
                                   ifelse(bin[, j] == 0, log(1 - p$PI[j, c]), 0))
    for (k in 1:2) l <- l + ifelse(ord[, k] %in% 1:K, log(p$PR[k, pmin(pmax(ord[, k], 1), K), c]), 0)
    l <- l + log(0.3989424321378578 / sqrt(p$V)) - (y - p$M[c])^2 / (2 * p$V)
    lt[, c] <- l
  }
  L <- rowSums(exp(lt))
  list(H = exp(lt) / L, ll = sum(log(L)))
}
tol <- 1.15e-7; limit <- 500
p <- mstep(H); e <- estep(p); H <- e$H; ll <- e$ll
hist <- NULL
for (it in 1:limit) {
  old <- ll; p <- mstep(H); e <- estep(p); H <- e$H; ll <- e$ll
  r <- (ll - old) / old
  hist <- rbind(hist, c(it, r, ll))
  if (abs(r) <= tol) break
}
stopifnot(all(abs(abs(hist[, 2]) - tol) > 1e-8))
out <- file("tests/data/analyses/lc_mixed_ref.txt", "w")
cat(sprintf("tol %.17g\nlimit %d\niterations %d\n", tol, limit, nrow(hist)), file = out)
for (r in 1:nrow(hist)) cat(sprintf("iter %d %.17g %.17g\n", hist[r, 1], hist[r, 2], hist[r, 3]), file = out)
for (c in 1:NC) cat(sprintf("eta %d %.17g\n", c, p$eta[c]), file = out)
for (j in 1:4) for (c in 1:NC) cat(sprintf("pi %d %d %.17g\n", j, c, p$PI[j, c]), file = out)
for (k in 1:2) for (x in 1:K) for (c in 1:NC) cat(sprintf("prob %d %d %d %.17g\n", k, x, c, p$PR[k, x, c]), file = out)
for (c in 1:NC) cat(sprintf("mean %d %.17g\n", c, p$M[c]), file = out)
cat(sprintf("var %.17g\n", p$V), file = out)
close(out)
