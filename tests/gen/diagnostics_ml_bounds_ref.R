# Reference ML person scores where the likelihood's maximum lies inside the
# scoring range and where it lies beyond it (src/diagnostics/pabili_test.cpp,
# test MaximumInsideTheRangeOrBound). Needs the R package mirt (Debian
# r-cran-mirt). Run from the repository root:
#   Rscript tests/gen/diagnostics_ml_bounds_ref.R
# The item parameters are fixed (printed to three decimals, as the listing
# of a graded fit of six five-category items and of a 2PL fit of LSAT6 gives
# them); mirt's fscores(method = "ML") scores the patterns at them.
# P(X >= k) = plogis(a theta + B_k) (graded, k = 1..4) and
# P(X = 1) = plogis(a theta + B) (2PL).
# It writes tests/data/diagnostics/ml_bounds_ref.txt, lines of
#   ml  model  pattern  theta  se
# pattern: the responses, 0-based categories; theta Inf or -Inf (se NA)
# where the likelihood keeps rising, and for the 2PL pattern 00001 the
# maximum below -4, checked with optimize on [-30, 30] as well.
suppressMessages(library(mirt))
out <- "tests/data/diagnostics"
dir.create(out, showWarnings = FALSE, recursive = TRUE)
f17 <- function(x) formatC(x, digits = 17, format = "g")
lines <- character()

fixed_model <- function(itemtype, a, B) {
  n <- length(a)
  K <- ncol(B) + 1
  set.seed(20261214)
  dat <- simdata(a = matrix(a), d = B, N = 3000, itemtype = if (K > 2) "graded" else "2PL")
  sv <- mirt(dat, 1, itemtype, pars = "values")
  for (j in 1:n) {
    sv$value[sv$item == colnames(dat)[j] & sv$name == "a1"] <- a[j]
    for (k in 1:(K - 1)) sv$value[sv$item == colnames(dat)[j] & sv$name == paste0("d", if (K > 2) k else "")] <- B[j, k]
  }
  sv$est <- FALSE
  mirt(dat, 1, itemtype, pars = sv, TOL = NaN, verbose = FALSE)
}
score <- function(name, m, pats) {
  fs <- fscores(m, method = "ML", response.pattern = pats, max_theta = 30)
  for (i in seq_len(nrow(pats)))
    lines <<- c(lines, paste("ml", name, paste(pats[i, ], collapse = ""), f17(fs[i, "F1"]),
                             f17(fs[i, "SE_F1"])))
}

# Graded.
ga <- c(1.342, 1.074, 1.412, 1.804, 1.746, 2.338)
gB <- rbind(c(2.145, 1.498, 1.117, 0.804), c(1.729, -1.621, -1.900, -2.344),
            c(0.508, 0.280, 0.150, -1.139), c(0.830, 0.368, -0.875, -1.521),
            c(2.814, 2.080, -0.429, -2.547), c(2.892, 0.811, -1.309, -1.401))
score("graded", fixed_model("graded", ga, gB),
      rbind(c(4, 4, 4, 4, 4, 2), c(0, 0, 0, 0, 0, 2), c(1, 4, 4, 4, 4, 4), c(2, 1, 3, 0, 4, 2),
            c(4, 4, 4, 4, 4, 4), c(0, 0, 0, 0, 0, 0)))

# 2PL.
la <- c(0.826, 0.723, 0.891, 0.688, 0.657)
lB <- matrix(c(2.773, 0.990, 0.249, 1.285, 2.053))
m2 <- fixed_model("2PL", la, lB)
pats <- rbind(c(0, 0, 0, 0, 1), c(1, 0, 1, 0, 1), c(1, 1, 1, 1, 1), c(0, 0, 0, 0, 0))
score("2pl", m2, pats)
ll <- function(t) sum(dbinom(pats[1, ], 1, plogis(la * t + lB[, 1]), log = TRUE))
stopifnot(abs(optimize(ll, c(-30, 30), maximum = TRUE, tol = 1e-10)$maximum -
              fscores(m2, method = "ML", response.pattern = pats[1, , drop = FALSE])[1, "F1"]) < 1e-3)
writeLines(lines, file.path(out, "ml_bounds_ref.txt"))
