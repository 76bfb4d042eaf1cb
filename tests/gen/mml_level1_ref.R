# mml_level1_ref.R: the maxima of two-level models with person-level
# (level-1) covariates, found independently of the program, in base R.
#
# The model as the user docs state it (docs/model-file.md, Multilevel
# models): THETA = B0 + B1 x1 + B2 x2 + ... + D1 e, and per coefficient
# Bq = Gq0 + Gq1 w1 + ... + Aq uq where the equation has a U term; a
# coefficient without a level-2 equation is fixed, Bq = Gq0 for every case.
# Each case integrates its own random parts: u and e standard normal and
# independent on the grid of QUADRATURE=(4, n) (n nodes on -4 .. 4, the
# weights the normal density at the nodes normalised to sum 1, the same on
# every dimension), D1 = 1. Item 1 is fixed at a = 1, B = 0; the others
# P(1 | T) = 1 / (1 + exp(-(a T + B))), each probability at least the
# smallest normal double. Only the dimensions of the random parts and the
# residual are integrated: a coefficient without a U term has none.
#
# For each model below the maximum of the marginal log-likelihood is found
# by optim (BFGS on a central-difference gradient, run twice) from
# two starts, the best kept; its largest gradient entry must be below 1e-3.
#
# Run from the repository root: Rscript tests/gen/mml_level1_ref.R
# Writes tests/e2e/mml_level1_covariates/files/persons.dat (five responses,
# x1 as F4.1, x2, w, the two-digit cluster code) and
# tests/data/estimation/mml_level1_ref.txt: one line per model, its name,
# -2 log L at the maximum and the estimates of its level-1 and level-2
# terms named as in the listing.

source("tests/gen/multilevel_fit.R")

out <- character()
record <- function(name, f) {
  line <- paste(name, sprintf("%.4f", f$value),
                paste(sprintf("%s=%.4f", names(f$est), f$est), collapse = " "))
  cat(line, sprintf(" (starts %s; gradient %.1g)\n",
                    paste(sprintf("%.4f", f$starts), collapse = " "), f$gmax))
  out <<- c(out, line)
}

# The example data: six items, ITEM7 (0/1, the same within a cluster) and
# the cluster, on the default grid of 15 nodes.
ex <- do.call(rbind, lapply(strsplit(readLines("examples/multilevel.dat"), ""),
                            function(ch) as.integer(ch[1:7])))
y <- ex[, 1:6]; x <- ex[, 7, drop = FALSE]
fixed <- function(xcol = NULL, w = integer()) list(x = xcol, w = w, random = FALSE)
randm <- function(xcol = NULL, w = integer()) list(x = xcol, w = w, random = TRUE)
# THETA=B0+D1; B0=G00+U0;
record("nocov", fit_model(y, x, x, list(randm()), 15))
# THETA=B0+B1*ITEM7+D1; B0=G00+U0; (B1 fixed) or with B1=G10;: one model,
# that of B0=G00+G01*ITEM7+U0; at level 2 with ITEM7 the cluster covariate
record("level1", fit_model(y, x, x, list(randm(), fixed(1)), 15))
record("level2", fit_model(y, x, x, list(randm(NULL, 1)), 15))
# THETA=B0+B1*ITEM7+D1; B0=G00+U0; B1=G10+U1;
record("slope", fit_model(y, x, x, list(randm(), randm(1)), 15))

# Generated data: 40 clusters of 8 persons, five items, person-level x1
# (continuous, one decimal) and x2 (0/1), cluster-level w (0/1).
set.seed(20261216)
K <- 40; m <- 8; N <- K * m; J <- 5
clus <- rep(1:K, each = m)
w <- rbinom(K, 1, 0.5)[clus]
x1 <- pmin(pmax(round(rnorm(N), 1), -3), 3)
x2 <- rbinom(N, 1, 0.4)
u0 <- rnorm(K)[clus]; u1 <- rnorm(K)[clus]
theta <- 0.2 + 0.4 * w + 0.6 * u0 + (0.5 + 0.9 * u1) * x1 - 0.6 * x2 + rnorm(N)
a <- c(1, 1.3, 0.8, 1.5, 1.1); B <- c(0, 0.4, -0.5, 0.2, -0.3)
y <- (matrix(runif(N * J), N) < plogis(outer(theta, a) + matrix(B, N, J, byrow = TRUE))) * 1L
dir.create("tests/e2e/mml_level1_covariates/files", showWarnings = FALSE, recursive = TRUE)
writeLines(sprintf("%s%4.1f%d%d%02d", apply(y, 1, paste, collapse = ""), x1, x2, w, clus),
           "tests/e2e/mml_level1_covariates/files/persons.dat")
X <- cbind(x1, x2); W <- cbind(w)
# Five nodes a dimension keep the four-dimensional grid small.
# THETA=B0+B1*X1+B2*X2+D1; B0=G00+G01*W+U0; (B1, B2 fixed)
record("two_fixed", fit_model(y, X, W, list(randm(NULL, 1), fixed(1), fixed(2)), 5))
# THETA=B0+B1*X1+B2*X2+D1; B0=G00+U0; B1=G10+G11*W+U1; B2=G20;
record("slope_cross", fit_model(y, X, W, list(randm(), randm(1, 1), fixed(2)), 5))

writeLines(c("# model -2logL term=estimate ... (tests/gen/mml_level1_ref.R)", out),
           "tests/data/estimation/mml_level1_ref.txt")
