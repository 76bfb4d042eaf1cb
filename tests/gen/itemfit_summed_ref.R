# itemfit_summed_ref.R: summed-score item fit S-X² and S-G² = 2 sum N O
# ln(O/E) (no pooling) of two groups with their own latent mean and SD, and
# each item's degrees of freedom: the score classes with cases in the item's
# range times (categories - 1), minus its free parameters (a slope and K - 1
# intercepts, K in all).
#
# Fixture: eight dichotomous 2PL items and four graded items of three
# categories; per group its own item rows; some responses missing (998),
# whose patterns have no summed score and are left out of the observed
# tables. Grid: 15 nodes on -4 .. 4, weights dnorm(node) * spacing, the
# nodes of group g moved to sd_g node + mean_g. Probabilities as the program
# forms them: the model's own, each dichotomous category computed directly,
# raised to the smallest normal double only where one underflows.
#
# Per node, the summed-score distribution and every item's rest-score
# distribution are built by adding one item at a time (the recursion run
# separately for each rest score, which is independent of the program's
# one-pass form); pi(s) and e_j(s, k) are their weighted sums, E = e / pi.
#
# Run from the repository root: Rscript tests/gen/itemfit_summed_ref.R
# Writes tests/data/diagnostics/itemfit_summed_ref.txt.

set.seed(7203)
IVB <- 12
K <- c(rep(2, 8), rep(3, 4))
moments <- list(c(0, 1), c(0.5, 1.3))
par_of <- function(g) {
  s <- 0.25 * (g - 1)
  lapply(1:IVB, function(j) {
    if (K[j] == 2) list(b = -1 + 0.25 * j - s, a = 0.7 + 0.1 * j)
    else list(b = c(-0.8, 0.6) + 0.1 * j + s, a = 0.9 + 0.15 * (j - 8))
  })
}
prob <- function(item, Kj, th) {
  z <- item$a * th
  if (Kj == 2) {
    p <- c(plogis(item$b - z), plogis(z - item$b))
  } else {
    p <- diff(c(0, 1 / (1 + exp(z - item$b)), 1))
  }
  pmax(p, .Machine$double.xmin)
}
Q <- 15
node <- seq(-4, 4, length.out = Q)
w <- dnorm(node) * (node[2] - node[1])

simulate_group <- function(n, g) {
  pars <- par_of(g)
  th <- rnorm(n, moments[[g]][1], moments[[g]][2])
  y <- t(sapply(th, function(t) sapply(1:IVB, function(j) sample(0:(K[j] - 1), 1, prob = prob(pars[[j]], K[j], t)))))
  y[matrix(runif(n * IVB) < 0.01, n, IVB)] <- 998
  key <- apply(y, 1, paste, collapse = " ")
  first <- !duplicated(key)
  list(pats = y[first, , drop = FALSE], freq = as.vector(table(factor(key, levels = key[first]))))
}
groups <- list(simulate_group(300, 1), simulate_group(200, 2))

convolve_items <- function(P, items) {
  d <- 1
  for (j in items) {
    p <- P[[j]]
    nd <- numeric(length(d) + length(p) - 1)
    for (k in seq_along(p)) nd[k:(k + length(d) - 1)] <- nd[k:(k + length(d) - 1)] + p[k] * d
    d <- nd
  }
  d
}

fit_group <- function(grp, g) {
  pars <- par_of(g)
  S <- sum(K - 1)
  pi <- numeric(S + 1)
  e <- lapply(1:IVB, function(j) matrix(0, S + 1, K[j]))
  for (q in 1:Q) {
    th <- moments[[g]][2] * node[q] + moments[[g]][1]
    P <- lapply(1:IVB, function(j) prob(pars[[j]], K[j], th))
    pi <- pi + convolve_items(P, 1:IVB) * w[q]
    for (j in 1:IVB) {
      r <- convolve_items(P, setdiff(1:IVB, j))
      for (s in (K[j] - 1):(S - K[j] + 1)) for (k in 0:(K[j] - 1))
        e[[j]][s + 1, k + 1] <- e[[j]][s + 1, k + 1] + r[s - k + 1] * P[[j]][k + 1] * w[q]
    }
  }
  ok <- apply(grp$pats < 998, 1, all)
  pats <- grp$pats[ok, , drop = FALSE]
  freq <- grp$freq[ok]
  score <- rowSums(pats)
  res <- matrix(0, IVB, 3)
  for (j in 1:IVB) for (s in (K[j] - 1):(S - K[j] + 1)) {
    Ns <- sum(freq[score == s])
    if (Ns == 0) next
    res[j, 3] <- res[j, 3] + (K[j] - 1)
    for (k in 0:(K[j] - 1)) {
      O <- sum(freq[score == s & pats[, j] == k]) / Ns
      E <- e[[j]][s + 1, k + 1] / pi[s + 1]
      res[j, 1] <- res[j, 1] + Ns * (O - E)^2 / E
      if (O > 0 && E > 0) res[j, 2] <- res[j, 2] + 2 * Ns * O * log(O / E)
    }
  }
  res[, 3] <- res[, 3] - K
  res
}

out <- "tests/data/diagnostics/itemfit_summed_ref.txt"
con <- file(out, "w")
writeLines("# Written by tests/gen/itemfit_summed_ref.R; do not edit.", con)
writeLines(sprintf("GROUPS %d %d", nrow(groups[[1]]$pats), nrow(groups[[2]]$pats)), con)
for (g in 1:2) writeLines(sprintf("MOMENTS %d %.17g %.17g", g, moments[[g]][1], moments[[g]][2]), con)
writeLines("# item rows: group item categories a b_1 .. b_(K-1)", con)
for (g in 1:2) for (j in 1:IVB) {
  p <- par_of(g)[[j]]
  writeLines(paste("ROW", g, j, K[j], sprintf("%.17g", p$a), paste(sprintf("%.17g", p$b), collapse = " ")), con)
}
writeLines("# patterns: responses (0-based, 998 missing), frequency", con)
for (g in 1:2) for (p in seq_len(nrow(groups[[g]]$pats)))
  writeLines(paste("PATTERN", paste(groups[[g]]$pats[p, ], collapse = " "), groups[[g]]$freq[p]), con)
writeLines("# results: group item S-X2 S-G2 df", con)
for (g in 1:2) {
  r <- fit_group(groups[[g]], g)
  for (j in 1:IVB) writeLines(paste("FIT", g, j, sprintf("%.17g", r[j, 1]), sprintf("%.17g", r[j, 2]), r[j, 3]), con)
}
close(con)
