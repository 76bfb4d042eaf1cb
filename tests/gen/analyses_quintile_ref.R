# The quintile table of the classical item analysis of tests/data/analyses/
# graded.dat (4 graded items, 3, 4, 3, 4 categories coded from 1, 9 omitted;
# tests/e2e/classical_analysis) as the listing prints it: the total score of
# a case sums its valid responses; the positions 1..N of the cases sorted
# by score are cut into five runs of N/5 (the first N mod 5 one larger),
# and a case goes to the run that holds its mid-rank (rank with ties
# "average"; a mid-rank between two runs to the lower one). Writes
# tests/data/analyses/quintile_ref.txt: per item its category rows (code,
# the counts of the five quintiles, the item's count and its percentage of
# the cases), the quintile sizes and the score range of each quintile.
# Run from the repository root:  Rscript tests/gen/analyses_quintile_ref.R
folder <- "tests/data/analyses"
d <- as.matrix(read.table(file.path(folder, "graded.dat")))
cats <- c(3, 4, 3, 4)
N <- nrow(d)
valid <- sapply(seq_along(cats), function(j) d[, j] >= 1 & d[, j] <= cats[j])
score <- rowSums(ifelse(valid, d, 0))
runs <- N %/% 5 + (1:5 <= N %% 5)
group <- 1 + rowSums(outer(rank(score, ties.method = "average"), cumsum(runs)[1:4] + 0.5, ">"))
out <- character()
for (j in seq_along(cats)) {
  for (k in 1:cats[j]) {
    counts <- sapply(1:5, function(g) sum(valid[, j] & d[, j] == k & group == g))
    f <- sum(valid[, j] & d[, j] == k)
    lead <- if (k == 1) sprintf("%4d", j) else "    "
    out <- c(out, paste0(lead, sprintf("%9d ", k), paste(sprintf("%9d", counts), collapse = ""),
                         sprintf("%9d%9.2f", f, 100 * f / N)))
  }
}
sizes <- tabulate(group, 5)
out <- c(out, paste0("         FREQ ", paste(sprintf("%9d", sizes), collapse = ""),
                     sprintf("%9d%9.2f", N, 100)))
range <- sapply(1:5, function(g) {
  s <- score[group == g]
  if (length(s) == 0) return("  (    -,    -)")
  sprintf("  (%5d,%5d)", min(s), max(s))
})
out <- c(out, paste0("      LOW,HIGH", paste(range, collapse = "")))
writeLines(out, file.path(folder, "quintile_ref.txt"))
