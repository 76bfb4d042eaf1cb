# examples_mirt_ref.R: the references of the examples on public data sets,
# for tests/e2e/example_lsat6 and tests/e2e/example_mcmi.
#
# From the repository root:  Rscript tests/gen/examples_mirt_ref.R
# Writes examples/lsat6.dat (mirt's LSAT6 table, 1000 cases of 5 items),
# examples/mcmi.dat (mokken's mcmi, 1208 cases, its first 12 items) and
# tests/data/examples/mirt_ref.txt:
#   m2ll SET -2logL          mirt's 2PL maximum on the program's grid
#   item SET j B a           its intercepts and slopes, logit a theta + B
#   quintile SET LINE        the lines of the quintile table of the
#                            classical item analysis (lsat6)
# The grid: 15 equally spaced nodes on -4 .. 4, the standard normal density
# at each node normalised to sum 1 (mirt's customTheta, whose prior mirt
# normalises the same way); each -2 log L is checked against this script's
# own sum over that grid at mirt's estimates.
# The quintile table: a case's score is the sum of its responses; the
# positions 1..N of the cases sorted by score are cut into five runs of N/5
# (the first N mod 5 one larger) and a case goes to the run that holds its
# mid-rank (rank with ties "average"; a mid-rank between two runs to the
# lower one). Per item: the counts of each response per group with the
# item's count and percentage, the group sizes, the group means of the
# item and the proportions of responses 1 per group with their average (a
# single boundary for a binary item); a group without cases (or without
# responses to the item) has a dash for its mean and proportions and
# "(    -,    -)" for its score range.
suppressMessages({
  library(mirt)
  library(mokken)
})
nodes <- seq(-4, 4, length.out = 15)
w <- dnorm(nodes) / sum(dnorm(nodes))
write_data <- function(y, f) writeLines(apply(y, 1, paste, collapse = ""), f)
lsat6 <- as.matrix(LSAT6[rep(seq_len(nrow(LSAT6)), LSAT6$Freq), 1:5])
data(mcmi, package = "mokken")
mcmi12 <- as.matrix(mcmi[, 1:12])
write_data(lsat6, "examples/lsat6.dat")
write_data(mcmi12, "examples/mcmi.dat")

out <- sprintf("# mirt %s, mokken %s (tests/gen/examples_mirt_ref.R)", packageVersion("mirt"),
               packageVersion("mokken"))
f <- function(v, d = 6) formatC(v, format = "f", digits = d)
for (set in c("lsat6", "mcmi")) {
  y <- if (set == "lsat6") lsat6 else mcmi12
  colnames(y) <- paste0("ITEM", seq_len(ncol(y)))
  m <- mirt(y, 1, "2PL", technical = list(customTheta = matrix(nodes), NCYCLES = 5000),
            TOL = 1e-9, verbose = FALSE)
  cf <- coef(m, simplify = TRUE)$items
  a <- cf[, "a1"]
  B <- cf[, "d"]
  L <- sapply(seq_along(nodes), function(q) {
    P <- plogis(a * nodes[q] + B)
    exp(y %*% log(P) + (1 - y) %*% log(1 - P))
  })
  own <- -2 * sum(log(L %*% w))
  stopifnot(abs(own + 2 * extract.mirt(m, "logLik")) < 1e-6)
  out <- c(out, paste("m2ll", set, f(own, 4)))
  for (j in seq_along(a)) out <- c(out, paste("item", set, j, f(B[j]), f(a[j])))
}

y <- lsat6
N <- nrow(y)
score <- rowSums(y)
runs <- N %/% 5 + (1:5 <= N %% 5)
group <- 1 + rowSums(outer(rank(score, ties.method = "average"), cumsum(runs)[1:4] + 0.5, ">"))
cell <- function(v, fmt) ifelse(is.na(v), sprintf("%9s", "-"), sprintf(fmt, v))
q <- character()
for (j in seq_len(ncol(y))) {
  for (k in 0:1) {
    counts <- sapply(1:5, function(g) sum(y[, j] == k & group == g))
    n <- sum(y[, j] == k)
    lead <- if (k == 0) sprintf("%4d", j) else "    "
    q <- c(q, paste0(lead, sprintf("%9d ", k), paste(sprintf("%9d", counts), collapse = ""),
                     sprintf("%9d%9.2f", n, 100 * n / N)))
  }
  sizes <- tabulate(group, 5)
  q <- c(q, paste0("         FREQ ", paste(sprintf("%9d", sizes), collapse = ""),
                   sprintf("%9d%9.2f", N, 100)))
  p <- sapply(1:5, function(g) if (sizes[g] > 0) mean(y[group == g, j]) else NA)
  q <- c(q, paste0("         MEAN ", paste(cell(p, "%9.3f"), collapse = "")))
  q <- c(q, paste0("Monotonicity1 ", paste(cell(p, "%9.4f"), collapse = ""), "     P>=1"))
  q <- c(q, paste0("          AVG ", paste(cell(p, "%9.4f"), collapse = "")))
}
range <- sapply(1:5, function(g) {
  s <- score[group == g]
  if (length(s) == 0) "  (    -,    -)" else sprintf("  (%5d,%5d)", min(s), max(s))
})
q <- c(q, paste0("      LOW,HIGH", paste(range, collapse = "")))
out <- c(out, paste("quintile lsat6", q))
writeLines(out, "tests/data/examples/mirt_ref.txt")
