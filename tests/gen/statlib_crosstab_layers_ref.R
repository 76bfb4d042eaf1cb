# The three-way cross-tabulation's test per layer: R's mtcars, vs by am for
# each value of cyl. Each layer is the two-way table of its own cases (rows
# and columns without a case left out): chisq.test(correct = FALSE), the
# likelihood ratio G2 = 2 sum O log(O / E), the smallest expected count.
# A layer whose table has one row or one column has nothing to test (R's
# chisq.test refuses it): df 0, both statistics and their p NA. The mutual
# independence of the three variables
# is loglin(t, list(1, 2, 3)).
# Lines "cyl X2 df p G2 pG2 minE"; crosstab_test.cpp holds them in its table.
# Run from the repository root:  Rscript tests/gen/statlib_crosstab_layers_ref.R
t <- table(mtcars$vs, mtcars$am, mtcars$cyl)
for (l in dimnames(t)[[3]]) {
  s <- t[, , l]
  s <- s[rowSums(s) > 0, colSums(s) > 0, drop = FALSE]
  if (nrow(s) < 2 || ncol(s) < 2) {
    E <- outer(rowSums(s), colSums(s)) / sum(s)
    cat(sprintf("%s NA %d NA NA NA %.6f\n", l, 0L, min(E)))
    next
  }
  ct <- suppressWarnings(chisq.test(s, correct = FALSE))
  O <- ct$observed; E <- ct$expected
  G2 <- 2 * sum(O[O > 0] * log(O[O > 0] / E[O > 0]))
  cat(sprintf("%s %.6f %d %.6f %.6f %.6f %.6f\n", l, ct$statistic, ct$parameter, ct$p.value, G2,
              pchisq(G2, ct$parameter, lower.tail = FALSE), min(E)))
}
m <- loglin(t, list(1, 2, 3), print = FALSE)
cat(sprintf("mutual %.6f %d %.6f %.6f\n", m$pearson, m$df, pchisq(m$pearson, m$df, lower.tail = FALSE),
            m$lrt))
