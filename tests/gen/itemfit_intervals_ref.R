# itemfit_intervals_ref.R: Yen's Q1, Bock's chi-square and the McKinley-Mills
# G² over ten ability intervals, computed person by person.
#
# Fixture: two groups (unequal sizes) on four dichotomous 2PL items and two
# graded items of four categories; some responses missing (code 998); a
# given trait per distinct pattern, rounded to one decimal so that ties
# occur; each group's item rows with parameters of their own.
#
# Per group and item the patterns are expanded into persons, ordered stably
# by trait (R's order() keeps ties in table order), the persons who did not
# answer the item are dropped, and the N answered persons are cut into ten
# intervals: m = N %/% 10 each for intervals 1 to 9, the rest in interval 10.
#   Q1:   sum over intervals and categories of n (O - E)^2 / E, E at the
#         interval's mean trait
#   Bock: the same with E at the trait of the interval's case n - m %/% 2
#   G²:   2 sum of n O log(O / E) over the observed categories, E at the
#         mean trait: the likelihood-ratio G² of the interval's counts
# Probabilities: 2PL P1 = e / (1 + e), e = exp(a theta - b) (1 when e >
# 1000), P0 = 1 - P1; graded P_k = F_(k+1) - F_k, F_k = 1 / (1 + exp(a theta
# - b_k)), F_0 = 0, F_K = 1; every probability raised to 0.001 when below.
#
# Run from the repository root: Rscript tests/gen/itemfit_intervals_ref.R
# Writes tests/data/diagnostics/itemfit_intervals_ref.txt.

set.seed(20261213)
IVB <- 6
K <- c(2, 2, 2, 2, 4, 4)
# Per group row: b_1 .. b_3 and a.
par_of <- function(g) {
  s <- 0.3 * (g - 1)
  list(
    list(b = -0.8 + s, a = 1.2), list(b = 0.1 + s, a = 0.8),
    list(b = 0.6 - s, a = 1.5), list(b = 1.1, a = 0.6 + s),
    list(b = c(-1.2, 0.0, 1.0) + s, a = 1.1), list(b = c(-0.5, 0.4, 1.6), a = 0.7 + s)
  )
}
prob <- function(item, Kj, th) {
  z <- item$a * th
  if (Kj == 2) {
    e <- exp(z - item$b)
    p1 <- if (e > 1000) 1 else e / (e + 1)
    p <- c(1 - p1, p1)
  } else {
    F <- c(0, 1 / (1 + exp(z - item$b)), 1)
    p <- diff(F)
  }
  pmax(p, 0.001)
}

simulate_group <- function(n, g) {
  pars <- par_of(g)
  th <- rnorm(n)
  y <- sapply(1:IVB, function(j) sapply(th, function(t) {
    sample(0:(K[j] - 1), 1, prob = prob(pars[[j]], K[j], t))
  }))
  y[matrix(runif(n * IVB) < 0.04, n, IVB)] <- 998
  key <- apply(y, 1, paste, collapse = " ")
  first <- !duplicated(key)
  pats <- y[first, , drop = FALSE]
  freq <- as.vector(table(factor(key, levels = key[first])))
  list(pats = pats, freq = freq, theta = round(rnorm(nrow(pats)), 1))
}
groups <- list(simulate_group(150, 1), simulate_group(70, 2))

fit <- function(grp, g, j) {
  pars <- par_of(g)[[j]]
  persons <- rep(seq_len(nrow(grp$pats)), grp$freq)
  persons <- persons[order(grp$theta[persons])]
  persons <- persons[grp$pats[persons, j] < K[j]]
  N <- length(persons)
  m <- N %/% 10
  size <- c(rep(m, 9), N - 9 * m)
  start <- c(0, cumsum(size))
  q1 <- 0; bock <- 0; g2 <- 0
  for (k in 1:10) {
    cases <- persons[start[k] + seq_len(size[k])]
    n <- size[k]
    O <- tabulate(grp$pats[cases, j] + 1, K[j]) / n
    E <- prob(pars, K[j], sum(grp$theta[cases]) / n)
    q1 <- q1 + sum(n * (O - E)^2 / E)
    g2 <- g2 + 2 * n * sum(ifelse(O > 0, O * log(O / E), 0))
    Em <- prob(pars, K[j], grp$theta[cases[n - m %/% 2]])
    bock <- bock + sum(n * (O - Em)^2 / Em)
  }
  c(q1, bock, g2)
}

out <- "tests/data/diagnostics/itemfit_intervals_ref.txt"
con <- file(out, "w")
writeLines("# Written by tests/gen/itemfit_intervals_ref.R; do not edit.", con)
writeLines(sprintf("GROUPS %d %d", nrow(groups[[1]]$pats), nrow(groups[[2]]$pats)), con)
writeLines("# item rows: group item categories a b_1 .. b_(K-1)", con)
for (g in 1:2) for (j in 1:IVB) {
  p <- par_of(g)[[j]]
  writeLines(paste("ROW", g, j, K[j], sprintf("%.17g", p$a), paste(sprintf("%.17g", p$b), collapse = " ")), con)
}
writeLines("# patterns: responses (0-based, 998 missing), frequency, trait", con)
for (g in 1:2) {
  grp <- groups[[g]]
  for (p in seq_len(nrow(grp$pats)))
    writeLines(paste("PATTERN", paste(grp$pats[p, ], collapse = " "), grp$freq[p],
                     sprintf("%.17g", grp$theta[p])), con)
}
writeLines("# results: group item Q1 Bock G2", con)
for (g in 1:2) for (j in 1:IVB)
  writeLines(paste("FIT", g, j, paste(sprintf("%.17g", fit(groups[[g]], g, j)), collapse = " ")), con)
close(con)
