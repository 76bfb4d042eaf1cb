# diagnostics_step_ref.R: the order in which a forward stepwise score test
# enters the rows of a positive definite matrix, for the STEP tests of
# src/diagnostics. For a seeded 8 x 8 matrix M and gradient g the next row is
# the one of largest Schur-complement increment
#   (g_i - M_iS M_SS^-1 g_S)^2 / (M_ii - M_iS M_SS^-1 M_Si)
# over the rows not yet entered (S); the statistic after each step is
# g_S' M_SS^-1 g_S. Writes tests/data/diagnostics/step_ref.txt:
#   8 lines of M, one line of g, then one line per step: row, statistic.
set.seed(20261217)
n <- 8
B <- matrix(rnorm(n * n), n)
M <- crossprod(B) + diag(n)
g <- rnorm(n) * 2
S <- integer(0)
steps <- character(0)
for (k in 1:n) {
  best <- -Inf; at <- 0
  for (i in setdiff(1:n, S)) {
    if (length(S) == 0) {
      inc <- g[i]^2 / M[i, i]
    } else {
      MSS <- M[S, S, drop = FALSE]
      num <- g[i] - M[i, S] %*% solve(MSS, g[S])
      den <- M[i, i] - M[i, S] %*% solve(MSS, M[S, i])
      inc <- num^2 / den
    }
    if (inc >= best) { best <- inc; at <- i }
  }
  S <- c(S, at)
  stat <- drop(t(g[S]) %*% solve(M[S, S, drop = FALSE], g[S]))
  steps <- c(steps, sprintf("%d %.17g", at, stat))
}
writeLines(c(apply(M, 1, function(r) paste(sprintf("%.17g", r), collapse = " ")),
             paste(sprintf("%.17g", g), collapse = " "), steps),
           "tests/data/diagnostics/step_ref.txt")
