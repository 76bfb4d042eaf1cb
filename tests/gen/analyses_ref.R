# Reference figures for the item statistics and the classical item analysis
# (src/analyses/unistat2_test.cpp, cia_test.cpp, tests/e2e/classical_analysis).
# Needs the R packages psych and polycor. Run from the repository root:
#   Rscript tests/gen/analyses_ref.R
# It writes the two data sets and their figures into tests/data/analyses/:
#   graded.dat   40 rows of 4 graded items (3, 4, 3, 4 categories coded from 1;
#                9 marks an omitted response)
#   binary.dat   16 rows of 5 binary items (0/1) and a frequency column
#   classical_ref.txt  lines "set item figure value"; item 0 for the total
#                score summary. Items count only their valid responses, a
#                row with frequency f counts f times (rep).
suppressMessages({
  library(psych)
  library(polycor)
})
out <- "tests/data/analyses"
dir.create(out, showWarnings = FALSE, recursive = TRUE)

set.seed(20261212)
n <- 40
theta <- rnorm(n)
cats <- c(3, 4, 3, 4)
graded <- sapply(seq_along(cats), function(j) {
  k <- cats[j]
  cut(theta + rnorm(n, sd = 0.8), breaks = c(-Inf, qnorm((1:(k - 1)) / k), Inf), labels = FALSE)
})
graded[cbind(c(3, 11, 17, 25, 26, 33), c(1, 2, 3, 4, 4, 2))] <- 9
write.table(graded, file.path(out, "graded.dat"), row.names = FALSE, col.names = FALSE)

patterns <- as.matrix(expand.grid(rep(list(0:1), 5)))
set.seed(7)
pick <- sort(sample(nrow(patterns), 16))
binary <- patterns[pick, ]
# More weight on patterns with many 1s, so that the items go together.
freq <- pmax(1, rowSums(binary) + sample(0:3, 16, replace = TRUE) - 1)
write.table(cbind(binary, freq), file.path(out, "binary.dat"), row.names = FALSE,
            col.names = FALSE)

lines <- character()
fig <- function(set, item, name, v) {
  lines <<- c(lines, sprintf("%s %d %s %.17g", set, item, name, v))
}
pop_sd <- function(x) sqrt(mean((x - mean(x))^2))

analyse <- function(set, X, ncat, f) {
  # Rows repeated by their frequencies.
  X <- X[rep(seq_len(nrow(X)), f), , drop = FALSE]
  valid <- sapply(seq_along(ncat), function(j) {
    x <- X[, j]
    if (ncat[j] == 2) x %in% 0:1 else x >= 1 & x <= ncat[j]
  })
  total <- rowSums(ifelse(valid, X, 0))
  fig(set, 0, "smean", mean(total))
  fig(set, 0, "svar", mean((total - mean(total))^2))
  fig(set, 0, "ssd", pop_sd(total))
  fig(set, 0, "smin", min(total))
  fig(set, 0, "smax", max(total))
  for (j in seq_along(ncat)) {
    x <- X[valid[, j], j]
    s <- total[valid[, j]]
    k <- ncat[j]
    levels <- if (k == 2) 0:1 else 1:k
    counts <- as.vector(table(factor(x, levels = levels)))
    stopifnot(all(counts > 0))  # the two-step polyserial needs every category
    fig(set, j, "tried", length(x))
    fig(set, j, "mean", mean(x))
    fig(set, j, "sd", pop_sd(x))
    fig(set, j, "skew", psych::skew(x, type = 1))
    fig(set, j, "kurt", psych::kurtosi(x, type = 1))
    rppl <- cor(x, s)
    rpls <- polycor::polyserial(s, x, ML = FALSE)
    fig(set, j, "rppl", rppl)
    fig(set, j, "rpls", rpls)
    a <- if (rpls > 0.99) 1 else if (rpls < -0.99) -1 else rpls / sqrt(1 - rpls^2)
    fig(set, j, "slope", a)
    z <- qnorm(cumsum(counts) / length(x))[-k]
    for (m in seq_len(k - 1)) fig(set, j, sprintf("b%d", m), z[m] / rpls)
    # Partial credit: the steps between neighbouring categories.
    for (m in seq_len(k - 1)) {
      zp <- qnorm(counts[m + 1] / (counts[m] + counts[m + 1]))
      mk <- mean(s[x %in% levels[c(m, m + 1)]])
      fig(set, j, sprintf("pc%d", m), -(zp / rpls + (mk - mean(total)) / pop_sd(total)))
    }
  }
}

analyse("graded", graded, cats, rep(1, nrow(graded)))
analyse("binary", binary, rep(2, 5), freq)
# The raw item-total correlation of psych::alpha on the complete binary data
# is the same figure as RPPL there.
B <- binary[rep(seq_len(nrow(binary)), freq), ]
raw.r <- psych::alpha(B, check.keys = FALSE, warnings = FALSE)$item.stats$raw.r
for (j in 1:5) fig("binary", j, "raw.r", raw.r[j])
writeLines(lines, file.path(out, "classical_ref.txt"))
