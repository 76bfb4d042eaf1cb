# Reference figures of the covariance, correlation, alpha and eigenvalue
# routines of the statistics library on the survey fixture
# (tests/data/statlib/survey.csv with survey_declaration.csv), missing values
# and case selections as in statlib_ref.R.
#
# Variables (1-based numbers of the fixture): id, age, group,
# score_total_points, q&a<b, income, and for the zero-variance check const.
#   complete  cov(x, use = "complete.obs") over the selected cases
#   pair      cov(x, use = "pairwise.complete.obs") over the selected cases
#             that are not missing in every variable; the correlations are
#             cor(x, use = "pairwise.complete.obs") (each pair's covariance
#             over the deviations of its own cases), the means each
#             variable's own, the average pair count the
#             half-up mean of the lower triangle of crossprod(!is.na(x))
#   alpha     psych::alpha(): raw_alpha of the covariances, std.alpha of the
#             correlations (pairwise: the same formula on the pairwise
#             matrices)
#   eigen     eigen(cov2cor(C), symmetric = TRUE, only.values = TRUE)
# A correlation without variance in either variable (or of fewer than two
# cases) is not defined: NA, as R's cor gives it, and NA the standardised
# alpha of a matrix that holds one; the eigenvalues take it as 0 (the
# factor analysis's rule).
# Output lines: set mode vars quantity i j value.
# Run from the repository root:  Rscript tests/gen/statlib_correlation_ref.R
# psych (when installed) confirms the listwise alphas.
havePsych <- requireNamespace("psych", quietly = TRUE)

source("tests/gen/statlib_survey.R")
varsets <- list(six = c(1, 2, 4, 5, 6, 7), const = c(2, 5, 10))

column <- function(v) {
  x <- as.numeric(data[[v]])
  x[missing(x, decl[v, ])] <- NA
  x
}

alphaOf <- function(C) {
  k <- nrow(C)
  if (k < 2) return(0)
  D <- sum(diag(C)); O <- sum(C[lower.tri(C)])
  k / (k - 1) * 2 * O / (2 * O + D)
}

out <- file(file.path(folder, "survey_correlation_ref.txt"), "w")
writeLines("# covariance figures of the survey fixture (tests/gen/statlib_correlation_ref.R)", out)
writeLines("# set mode vars quantity i j value", out)
put <- function(set, mode, vs, what, i, j, value) {
  writeLines(paste(set, mode, vs, what, i, j, sprintf("%.17g", value)), out)
}
for (set in names(selections)) {
  for (vs in names(varsets)) {
    vars <- varsets[[vs]]
    x <- sapply(vars, column)[selections[[set]], , drop = FALSE]
    for (mode in c("complete", "pair")) {
      if (mode == "complete") {
        y <- na.omit(x)
        C <- cov(y)
        means <- colMeans(y)
        used <- nrow(y)
        average <- used
      } else {
        y <- x[rowSums(!is.na(x)) > 0, , drop = FALSE]
        C <- cov(y, use = "pairwise.complete.obs")
        counts <- crossprod(!is.na(y))
        C[counts < 2] <- 0
        means <- colMeans(y, na.rm = TRUE)
        used <- nrow(y)
        lower <- counts[lower.tri(counts, diag = TRUE)]
        average <- floor(sum(lower) / length(lower) + 0.5)
      }
      s <- sqrt(abs(diag(C)))
      if (mode == "complete") {
        R <- C / outer(s, s)
        R[outer(s, s) == 0] <- NA
      } else {
        R <- suppressWarnings(cor(y, use = "pairwise.complete.obs"))
        R[counts < 2] <- NA
      }
      p <- ncol(C)
      for (i in 1:p) for (j in 1:i) {
        put(set, mode, vs, "cov", i, j, C[i, j])
        put(set, mode, vs, "cor", i, j, R[i, j])
      }
      for (i in 1:p) put(set, mode, vs, "mean", i, 0, means[i])
      put(set, mode, vs, "used", 0, 0, used)
      put(set, mode, vs, "average", 0, 0, average)
      raw <- alphaOf(C); std <- alphaOf(R)
      if (havePsych && mode == "complete" && all(s > 0)) {
        a <- psych::alpha(y, check.keys = FALSE, warnings = FALSE)$total
        stopifnot(abs(a$raw_alpha - raw) < 1e-12, abs(a$std.alpha - std) < 1e-12)
      }
      put(set, mode, vs, "rawalpha", 0, 0, raw)
      put(set, mode, vs, "stdalpha", 0, 0, std)
      R0 <- R
      R0[is.na(R0)] <- 0
      ev <- eigen(R0, symmetric = TRUE, only.values = TRUE)$values
      for (k in seq_along(ev)) put(set, mode, vs, "eigen", k, 0, ev[k])
    }
  }
}
close(out)
