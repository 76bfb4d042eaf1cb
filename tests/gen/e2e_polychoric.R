# e2e_polychoric.R: data and reference figures of the end-to-end case
# tests/e2e/polychoric: six four-category items from a two-factor model
# (N = 800) with the pairwise ML polychoric correlations of polycor (tight
# optimizer control; 0.5 in the empty cells of a pair's table, as the
# program takes them) and the thresholds averaged over each item's pairs; and
# eight binary items with their Bonett-Price tetrachoric matrix.
#
# Run from the repository root:
#   Rscript tests/gen/e2e_polychoric.R
# Writes tests/e2e/polychoric/files/{poly.dat,poly_ref.txt,bin.dat,bin_ref.txt}.

suppressMessages(library(polycor))
set.seed(31415)
out <- "tests/e2e/polychoric/files"
n <- 800
L <- cbind(c(0.8, 0.7, 0.6, 0.2, 0.1, 0.3), c(0.1, 0.2, 0.3, 0.7, 0.75, 0.5))
Phi <- matrix(c(1, 0.3, 0.3, 1), 2)
F <- matrix(rnorm(n * 2), n) %*% chol(Phi)
X <- F %*% t(L) + matrix(rnorm(n * 6), n) %*% diag(sqrt(1 - rowSums((L %*% Phi) * L)))
cuts <- list(c(-1, 0, 1), c(-0.5, 0.3, 1.2), c(-1.4, -0.2, 0.6), c(-0.8, 0.1, 0.9),
             c(-0.3, 0.5, 1.5), c(-1.1, -0.4, 0.7))
Y <- sapply(1:6, function(v) 1 + findInterval(X[, v], cuts[[v]]))
writeLines(apply(Y, 1, paste0, collapse = ""), file.path(out, "poly.dat"))
R <- diag(6); th <- matrix(0, 6, 3)
for (i in 2:6) for (j in 1:(i - 1)) {
  tab <- table(factor(Y[, i], 1:4), factor(Y[, j], 1:4))
  tab[tab == 0] <- 0.5  # the program's correction of empty cells
  pc <- polychor(tab, ML = TRUE, std.err = TRUE,
                 control = list(reltol = 1e-12, maxit = 1e5))
  R[i, j] <- R[j, i] <- pc$rho
  th[i, ] <- th[i, ] + pc$row.cuts
  th[j, ] <- th[j, ] + pc$col.cuts
}
th <- th / 5
con <- file(file.path(out, "poly_ref.txt"), "w")
for (v in 1:6) cat("freq", v, tabulate(Y[, v], 4), "\n", file = con)
for (v in 1:6) cat("thr", v, formatC(th[v, ], digits = 10, format = "f"), "\n", file = con)
for (i in 1:6) cat("cor", i, formatC(R[i, 1:i], digits = 10, format = "f"), "\n", file = con)
close(con)

# eight binary items
B <- sapply(1:8, function(v) as.integer(0.6 * F[, 1] + 0.8 * rnorm(n) > (v - 4.5) * 0.25))
writeLines(apply(B, 1, paste0, collapse = ""), file.path(out, "bin.dat"))
tet <- function(t) {
  nn <- sum(t)
  pmin <- min(t[1] + t[3], t[1] + t[2], t[3] + t[4], t[2] + t[4]) / nn
  e <- (1 - abs(t[3] - t[2]) / (5 * nn) - (0.5 - pmin)^2) / 2
  f <- t + 0.5
  cos(pi / (1 + (f[1] * f[4] / (f[2] * f[3]))^e))
}
con <- file(file.path(out, "bin_ref.txt"), "w")
for (i in 1:8) {
  r <- sapply(1:i, function(j) {
    if (i == j) return(1)
    t <- numeric(4)
    for (m in 1:n) { u <- (B[m, j] + 1) + 2 * B[m, i]; t[u] <- t[u] + 1 }
    tet(t)
  })
  cat("cor", i, formatC(r, digits = 10, format = "f"), "\n", file = con)
}
close(con)
