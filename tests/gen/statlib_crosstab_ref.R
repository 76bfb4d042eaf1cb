# Reference chi-square figures of the statistics library's cross-tabulations
# on the survey fixture (tests/data/statlib/survey.csv with
# survey_declaration.csv), missing values and case selections as in
# statlib_ref.R; a case enters a table when it is valid in all its variables.
#   two-way    chisq.test(tab, correct = FALSE): Pearson X2 and df; G2 from
#              loglin(tab, list(1, 2))$lrt; minimum expected count
#   three-way  loglin(tab, list(1, 2, 3)): $pearson, $lrt, $df
#   p          pchisq(statistic, df, lower.tail = FALSE)
# Tables (1-based variable numbers of the fixture; row, column[, layer]):
#   sexgroup  3 x 4;  sexqa  3 x 6;  groupqa  4 x 6;
#   three  3 x 4 x 6;  const  3 x 4 x 10 (one layer category)
# Output lines: set table quantity value.
# Run from the repository root:  Rscript tests/gen/statlib_crosstab_ref.R
source("tests/gen/statlib_survey.R")
tables <- list(sexgroup = c(3, 4), sexqa = c(3, 6), groupqa = c(4, 6),
               three = c(3, 4, 6), const = c(3, 4, 10))

out <- file(file.path(folder, "crosstab_ref.txt"), "w")
writeLines("# cross-tabulation figures of the survey fixture (tests/gen/statlib_crosstab_ref.R)", out)
writeLines("# set table quantity value", out)
put <- function(set, name, what, value) {
  writeLines(paste(set, name, what, sprintf("%.17g", value)), out)
}
for (set in names(selections)) {
  for (name in names(tables)) {
    vars <- tables[[name]]
    keep <- selections[[set]]
    for (v in vars) keep <- keep & !missing(as.numeric(data[[v]]), decl[v, ])
    cols <- lapply(vars, function(v) factor(as.numeric(data[[v]])[keep]))
    tab <- do.call(table, cols)
    put(set, name, "N", sum(tab))
    if (length(vars) == 2) {
      ct <- suppressWarnings(chisq.test(tab, correct = FALSE))
      pearson <- unname(ct$statistic); df <- unname(ct$parameter)
      lrt <- loglin(tab, list(1, 2), print = FALSE)$lrt
      put(set, name, "minimum", min(ct$expected))
    } else {
      fit <- loglin(tab, list(1, 2, 3), print = FALSE, fit = TRUE)
      pearson <- fit$pearson; lrt <- fit$lrt; df <- fit$df
      put(set, name, "minimum", min(fit$fit))
    }
    put(set, name, "pearson", pearson)
    put(set, name, "likelihood", lrt)
    put(set, name, "df", df)
    put(set, name, "pearsonp", pchisq(pearson, df, lower.tail = FALSE))
    put(set, name, "likelihoodp", pchisq(lrt, df, lower.tail = FALSE))
  }
}
close(out)
