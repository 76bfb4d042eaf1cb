# mml_verdicts_tied_ref.R: the bounded maximum of the program's marginal
# likelihood on tests/e2e/mml_graded_em/files/tied.dat (6 graded items of 4
# categories, 600 cases, thresholds drawn 0.02 apart), found independently
# of the program, for the set "tied" of the end-to-end case mml_verdicts.
#
# The likelihood: 15 nodes on -4 .. 4, weights dnorm(node) normalised to
# sum 1; P(Y >= k + 1) = 1 / (1 + exp(-(a theta + B_k))), k = 1 .. 3, each
# category's probability the difference of two of them; -2 log L = -2 sum
# over cases of log(sum_q w_q prod_j P_j(y_j | node_q)). The thresholds
# keep their least distance: B_k - B_(k+1) at least 0.01. Maximised over
# (a, B_1, d_2, d_3), B_2 = B_1 - d_2, B_3 = B_2 - d_3, d at least 0.01, by
# optim's L-BFGS-B (numerical gradient) from a start of slopes 1 and
# thresholds from the cumulative proportions, and from five random starts,
# each run twice; the lowest value kept. At it the gradient of -log L in
# those coordinates is printed: small in every free one (below 0.01 times
# the square root of the cases), and positive (the likelihood rising
# beyond the bound) in every step held at 0.01.
#
# Run from the repository root: Rscript tests/gen/mml_verdicts_tied_ref.R
# Writes the line "mml_verdicts_tied" of tests/data/estimation/mml_ref.txt.
nodes <- seq(-4, 4, length.out = 15)
w <- dnorm(nodes)
w <- w / sum(w)
y <- do.call(rbind, lapply(strsplit(readLines("tests/e2e/mml_graded_em/files/tied.dat"), ""),
                           as.integer))
J <- ncol(y)
K <- 4

category_probs <- function(a, B) {  # nodes x K
  Fk <- cbind(1, sapply(B, function(b) plogis(a * nodes + b)), 0)
  Fk[, 1:K] - Fk[, 2:(K + 1)]
}
thresholds <- function(s) {  # (a, B_1, d_2, d_3) per item -> (a, B_1, B_2, B_3)
  for (j in 1:J) {
    i <- (j - 1) * K
    s[i + 3:4] <- s[i + 2] - cumsum(s[i + 3:4])
  }
  s
}
m2ll <- function(s) {
  p <- thresholds(s)
  like <- matrix(1, nrow(y), length(nodes))
  for (j in 1:J) {
    q <- p[(j - 1) * K + 1:K]
    like <- like * t(category_probs(q[1], q[2:K])[, y[, j], drop = FALSE])
  }
  -2 * sum(log(like %*% w))
}

lower <- rep(c(-Inf, -Inf, 0.01, 0.01), J)
fit <- function(s) {
  for (r in 1:2)
    s <- optim(s, m2ll, method = "L-BFGS-B", lower = lower,
               control = list(maxit = 10000, factr = 1, pgtol = 0))$par
  list(par = s, value = m2ll(s))
}
moment_start <- unlist(lapply(1:J, function(j) {
  B <- qlogis(sapply(2:K, function(k) mean(y[, j] >= k)))
  c(1, B[1], pmax(-diff(B), 0.01))
}))
set.seed(7)
starts <- c(list(moment_start), lapply(1:5, function(r) unlist(lapply(1:J, function(j)
  c(runif(1, 0.5, 2.5), rnorm(1, 0, 1.5), runif(2, 0.01, 0.6))))))
runs <- lapply(starts, fit)
values <- sapply(runs, `[[`, "value")
cat(sprintf("  from the six starts: %s\n", paste(sprintf("%.5f", values), collapse = " ")))
best <- runs[[which.min(values)]]

gradient <- sapply(seq_along(best$par), function(i) {
  h <- 1e-6
  e <- replace(numeric(length(best$par)), i, h)
  (m2ll(best$par + e) - m2ll(best$par - e)) / (4 * h)  # of -log L
})
held <- best$par - lower < 1e-6
cat("  item, a, B_1, d_2, d_3 at the maximum, and the gradient of -log L:\n")
for (j in 1:J) {
  i <- (j - 1) * K + 1:K
  cat(sprintf("  %d  %s   %s\n", j, paste(sprintf("%8.4f", best$par[i]), collapse = ""),
              paste(sprintf("%9.3f%s", gradient[i], ifelse(held[i], "*", " ")), collapse = "")))
}
cat("  (* a step held at 0.01)\n")
stopifnot(all(abs(gradient[!held]) < 0.01 * sqrt(nrow(y))), all(gradient[held] > 0))

ref <- "tests/data/estimation/mml_ref.txt"
key <- "mml_verdicts_tied"
lines <- readLines(ref)
lines <- c(lines[!startsWith(lines, paste0(key, " "))], sprintf("%s %.6f", key, best$value))
cat(sprintf("%s %.6f\n", key, best$value))
writeLines(lines, ref)
