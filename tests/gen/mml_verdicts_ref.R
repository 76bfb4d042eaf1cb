# mml_verdicts_ref.R: the lowest -2 log L of the program's marginal
# likelihood on the data of the end-to-end case mml_verdicts, found
# independently of the program.
#
# ident and identgr (identical items): the likelihood has no maximum; its
# supremum is the saturated -2 log L, -2 sum n log(n / N) over the patterns,
# approached as the slopes grow without bound.
# ceiling and weighted (10 dichotomous items, the rows as patterns with
# frequencies): the 2PL likelihood of mml_walks_ref.R (15 nodes on -4 .. 4,
# weights dnorm(node) * spacing, P(1) = e / (1 + e) with e = exp(a theta +
# B), capped at exactly 1 when e exceeds 1000, every category probability
# raised to 0.001 when below it). The cap makes steps, so the likelihood has
# several maxima: optim's BFGS (numerical gradient) from slopes 1, 3 and 6
# with intercepts from the observed proportions, each followed by
# Nelder-Mead and BFGS again; the lowest value kept.
#
# Run from the repository root: Rscript tests/gen/mml_verdicts_ref.R
# Writes the lines "mml_verdicts_<set>" of tests/data/estimation/mml_ref.txt.
nodes <- seq(-4, 4, length.out = 15)
w <- dnorm(nodes) * (nodes[2] - nodes[1])
w <- w / sum(w)  # the grid's weights sum to 1
files <- "tests/e2e/mml_verdicts/files"

read_set <- function(name, J) {
  l <- readLines(file.path(files, paste0(name, ".dat")))
  list(y = t(sapply(strsplit(substr(l, 1, J), ""), as.integer)),
       f = as.numeric(substr(l, J + 1, nchar(l))))
}
saturated <- function(d) -2 * sum(d$f * log(d$f / sum(d$f)))

minus_log_l <- function(p, d) {
  J <- ncol(d$y)
  B <- p[1:J]
  a <- p[J + 1:J]
  e <- exp(outer(a, nodes) + B)
  P1 <- plogis(log(e))
  P0 <- pmax(1 - P1, .Machine$double.xmin)
  P1 <- pmax(P1, .Machine$double.xmin)
  ll <- d$y %*% log(P1) + (1 - d$y) %*% log(P0)
  m <- apply(ll, 1, max)
  -sum(d$f * (m + log(exp(ll - m) %*% w)))
}
best_2pl <- function(d) {
  fn <- function(p) minus_log_l(p, d)
  pc <- colSums(d$y * d$f) / sum(d$f)
  runs <- sapply(c(1, 3, 6), function(a0) {
    p <- c(qlogis(pmin(pmax(pc, 0.01), 0.99)) * sqrt(1 + a0^2 / 3), rep(a0, ncol(d$y)))
    for (method in c("BFGS", "Nelder-Mead", "BFGS"))
      p <- optim(p, fn, method = method, control = list(maxit = 20000, reltol = 1e-14))$par
    2 * fn(p)
  })
  cat(sprintf("  from the three starts: %s\n", paste(sprintf("%.4f", runs), collapse = " ")))
  min(runs)
}

ref <- "tests/data/estimation/mml_ref.txt"
lines <- readLines(ref)
found <- c(mml_verdicts_ident = saturated(read_set("ident", 10)),
           mml_verdicts_identgr = saturated(read_set("identgr", 4)),
           mml_verdicts_ceiling = best_2pl(read_set("ceiling", 10)),
           mml_verdicts_weighted = best_2pl(read_set("weighted", 10)))
for (key in names(found)) {
  lines <- c(lines[!startsWith(lines, paste0(key, " "))], sprintf("%s %.6f", key, found[[key]]))
  cat(sprintf("%s %.6f\n", key, found[[key]]))
}
writeLines(lines, ref)
