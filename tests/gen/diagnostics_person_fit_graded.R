# Reference person statistics of graded items at ML scores
# (src/diagnostics/pscore_output_test.cpp, test GradedStatisticsMatchMirt).
# Needs the R package mirt (Debian r-cran-mirt). Run from the repository
# root:
#   Rscript tests/gen/diagnostics_person_fit_graded.R
# Six five-category graded items with fixed parameters (those of
# tests/gen/diagnostics_ml_bounds_ref.R), P(X >= k) = plogis(a theta + B_k);
# patterns with their maximum inside the scoring range, one with a missing
# response. At each pattern's ML estimate (fscores, method "ML"):
#   info: the test information (testinfo) over the answered items,
#   rel = info / (info + 1),
#   infit and outfit: personfit's mean squares at that estimate.
# It writes tests/data/diagnostics/person_fit_graded_ref.txt, lines of
#   pattern  theta  info  rel  infit  outfit
# pattern: the responses, 0-based categories, 9 for a missing response.
suppressMessages(library(mirt))
out <- "tests/data/diagnostics"
f17 <- function(x) formatC(x, digits = 17, format = "g")
a <- c(1.342, 1.074, 1.412, 1.804, 1.746, 2.338)
B <- rbind(c(2.145, 1.498, 1.117, 0.804), c(1.729, -1.621, -1.900, -2.344),
           c(0.508, 0.280, 0.150, -1.139), c(0.830, 0.368, -0.875, -1.521),
           c(2.814, 2.080, -0.429, -2.547), c(2.892, 0.811, -1.309, -1.401))
set.seed(20261214)
dat <- simdata(a = matrix(a), d = B, N = 3000, itemtype = "graded")
# The patterns head the data of the model, so that personfit scores them
# at the given estimates (the simulated rows keep every category present).
fixed_model <- function(y) {
  sv <- mirt(y, 1, "graded", pars = "values")
  for (j in 1:6) for (k in 1:4) {
    sv$value[sv$item == colnames(y)[j] & sv$name == paste0("d", k)] <- B[j, k]
    sv$value[sv$item == colnames(y)[j] & sv$name == "a1"] <- a[j]
  }
  sv$est <- FALSE
  mirt(y, 1, "graded", pars = sv, TOL = NaN, verbose = FALSE)
}
pats <- rbind(c(4, 4, 4, 4, 4, 2), c(0, 0, 0, 0, 0, 2), c(2, 1, 3, 0, 4, 2), c(1, 2, 2, 1, 3, 3),
              c(0, 4, 0, 4, 1, 1), c(3, 9, 2, 2, 0, 4))
resp <- pats
resp[resp == 9] <- NA
colnames(resp) <- colnames(dat)
m <- fixed_model(rbind(resp, dat))
theta <- fscores(m, method = "ML", response.pattern = resp)[, "F1"]
pf <- personfit(m, Theta = matrix(c(theta, rep(0, nrow(dat)))))[seq_len(nrow(pats)), ]
lines <- character()
for (i in seq_len(nrow(pats))) {
  answered <- which(!is.na(resp[i, ]))
  info <- sum(sapply(answered, function(j) iteminfo(extract.item(m, j), matrix(theta[i]))))
  lines <- c(lines, paste(paste(pats[i, ], collapse = ""), f17(theta[i]), f17(info),
                          f17(info / (info + 1)), f17(pf$infit[i]), f17(pf$outfit[i])))
}
writeLines(lines, file.path(out, "person_fit_graded_ref.txt"))
