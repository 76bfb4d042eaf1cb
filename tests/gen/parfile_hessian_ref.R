# parfile_hessian_ref.R: reference Hessian of the item parameter file's
# Hessian block. The data and the maximum are those of
# tests/data/likelihood/se_2pl.txt (tests/gen/likelihood_se_ref.R: 5 items,
# 400 cases in fewer distinct patterns); the model is the program's: 2PL,
# P(1 | theta) = 1 / (1 + exp(-(a theta - b))) floored at 0.001 (both
# categories), 15 nodes on -4 .. 4 with the unnormalised weights (normal
# density times the spacing). The Hessian of -log L at the stored maximum by
# base R's optimHess (differences of the analytic gradient), parameters in
# the order b1, a1, b2, a2, ... Writes tests/data/output/parfile_hessian_ref.txt:
# the order, then the rows of H.
#   Rscript tests/gen/parfile_hessian_ref.R
lines <- readLines("tests/data/likelihood/se_2pl.txt")
hd <- as.integer(strsplit(lines[1], " ")[[1]])
J <- hd[1]; npat <- hd[2]
rows <- t(sapply(lines[2:(1 + npat)], function(s) as.integer(strsplit(s, " ")[[1]])))
pat <- rows[, 1:J]; freq <- rows[, J + 1]
est <- t(sapply(lines[(2 + npat):(1 + npat + J)], function(s) as.numeric(strsplit(s, " ")[[1]])))
x0 <- as.vector(t(est))  # b1, a1, b2, a2, ...
h <- 8 / 14
node <- -4 + (0:14) * h
w <- exp(-node^2 / 2) / 2.5066282749176025 * h
prob <- function(x) {  # items by nodes, before the floor
  bb <- x[seq(1, 2 * J, 2)]; aa <- x[seq(2, 2 * J, 2)]
  1 / (1 + exp(-(outer(aa, node) - bb)))
}
fprob <- function(P, y) matrix(ifelse(rep(y, ncol(P)) == 1, pmax(P, 0.001), pmax(1 - P, 0.001)), nrow = J)
negll <- function(x) {
  P <- prob(x)
  L <- sapply(1:npat, function(p) sum(apply(fprob(P, pat[p, ]), 2, prod) * w))
  -sum(freq * log(L))
}
grad <- function(x) {
  P <- prob(x)
  g <- numeric(2 * J)
  for (p in 1:npat) {
    F <- fprob(P, pat[p, ])
    f <- apply(F, 2, prod)
    L <- sum(f * w)
    for (j in 1:J) {
      # d log f / d eta, zero where the floor holds the probability
      r <- if (pat[p, j] == 1) ifelse(P[j, ] > 0.001, 1 - P[j, ], 0)
           else ifelse(1 - P[j, ] > 0.001, -P[j, ], 0)
      g[2 * j - 1] <- g[2 * j - 1] - freq[p] * sum(f * w * (-r)) / L
      g[2 * j] <- g[2 * j] - freq[p] * sum(f * w * r * node) / L
    }
  }
  g
}
H <- optimHess(x0, negll, grad)
H <- (H + t(H)) / 2
writeLines(c(as.character(2 * J), apply(H, 1, function(r) paste(sprintf("%.12e", r), collapse = " "))),
           "tests/data/output/parfile_hessian_ref.txt")
