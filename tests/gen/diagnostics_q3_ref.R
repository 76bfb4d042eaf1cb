# Reference figures of Yen's Q3 (src/diagnostics/q3pair.*), base R only:
# EAP estimates per pattern on the program's default grid (15 nodes on
# -4..4, weights dnorm-shaped times the spacing, the nodes of group g moved
# to sd_g x + mean_g, the model's probabilities, each category's computed
# directly and raised to the smallest normal double only where one
# underflows), the expected score
# E = sum_c c P_c with the group's own item rows, the residuals u - E of
# every case (NA where the answer is missing) and
# cor(use = "pairwise.complete.obs") + 1 / (N - 3). Fixtures (the same in
# the test):
#   2pl     two groups (mean 0 and 0.5, SD 1 and 1.2), five items, group 2
#           with intercepts of its own; eight patterns, missing answers
#   graded  two groups (mean 0 and 0.5, SD 1 and 1.3), three four-category
#           items, group 2 with intercepts of its own; six patterns
# Cases: case n has pattern cases[n]. Output tests/data/diagnostics/q3_ref.txt,
# lines "q3 fixture i j value" for i >= j.
# Run from the checkout: Rscript tests/gen/diagnostics_q3_ref.R
h <- 8 / 14; x <- -4 + h * (0:14); w <- exp(-x^2 / 2) / 2.5066282749176025 * h
fl <- function(p) pmax(p, .Machine$double.xmin)
f17 <- function(v) formatC(v, digits = 17, format = "g")
lines <- character()
q3 <- function(name, probs, pats, grp, mu, sg, cases) {
  # probs(g, j, t): the category probabilities (columns 0 .. K-1) at t.
  I <- ncol(pats)
  R <- matrix(NA, nrow(pats), I)
  for (p in 1:nrow(pats)) {
    g <- grp[p]; t <- sg[g] * x + mu[g]; like <- w
    for (j in 1:I) if (!is.na(pats[p, j])) like <- like * fl(probs(g, j, t)[, pats[p, j] + 1])
    th <- sum(t * like) / sum(like)
    for (j in 1:I) if (!is.na(pats[p, j])) {
      P <- fl(probs(g, j, th)); R[p, j] <- pats[p, j] - sum((0:(length(P) - 1)) * P)
    }
  }
  D <- R[cases, ]; N <- length(cases)
  Q <- cor(D, use = "pairwise.complete.obs") + 1 / (N - 3)
  for (i in 1:I) for (j in 1:i) lines <<- c(lines, paste("q3", name, i, j, f17(Q[i, j])))
}
# 2PL: P(1) = plogis(a t - b), P(0) = plogis(b - a t).
a <- c(0.8, 1.0, 1.2, 1.4, 1.6)
b <- rbind(c(-1, -0.5, 0, 0.5, 1), c(-0.7, -0.4, 0.3, 0.4, 1.2))
pats <- rbind(c(1, 1, 0, 1, 0), c(0, 0, 0, 1, 0), c(1, 1, 1, 1, 1), c(NA, 1, 0, NA, 1),
              c(0, 1, 0, 0, 0), c(1, 0, 1, 1, 0), c(1, NA, 1, 0, 1), c(0, 0, 1, 0, NA))
grp <- c(1, 1, 1, 1, 2, 2, 2, 2)
cases <- c(1, 5, 2, 2, 6, 3, 7, 4, 8, 1, 5, 6, 3, 3, 2, 7, 8, 4, 1, 6)
q3("2pl", function(g, j, t) {
  z <- a[j] * t - b[g, j]; cbind(plogis(-z), plogis(z)) },
   pats, grp, c(0, 0.5), c(1, 1.2), cases)
# Graded: F_k = 1 / (1 + exp(a t - b_k)), P_c = F_(c+1) - F_c, F_0 = 0, F_K = 1.
ga <- c(1.0, 1.3, 0.8)
gb <- list(rbind(c(-1, 0, 1), c(-0.5, 0.2, 1.2), c(-1.5, -0.3, 0.6)),
           rbind(c(-0.8, 0.1, 1.1), c(-0.4, 0.3, 1.0), c(-1.2, -0.2, 0.7)))
gp <- rbind(c(0, 1, 2), c(3, 3, 2), c(1, NA, 0), c(0, 1, 2), c(3, 3, 2), c(2, 2, NA))
gcases <- c(1, 4, 2, 5, 3, 6, 1, 2, 4, 6, 5, 3, 2, 1)
q3("graded", function(g, j, t) {
  F <- cbind(0, matrix(sapply(1:3, function(k) 1 / (1 + exp(ga[j] * t - gb[[g]][j, k]))), nrow = length(t)), 1)
  F[, 2:5, drop = FALSE] - F[, 1:4, drop = FALSE] }, gp, c(1, 1, 1, 2, 2, 2), c(0, 0.5), c(1, 1.3), gcases)
writeLines(lines, "tests/data/diagnostics/q3_ref.txt")
