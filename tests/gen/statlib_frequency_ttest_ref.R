# Reference figures of the statistics library's frequency tables and one-sample
# and paired t-tests on the survey fixture (tests/data/statlib/survey.csv with
# survey_declaration.csv), as table() and t.test() give them.
# Frequency tables: every value of the raw column over all cases of the file,
# codes and the marker 1e35 counted as values; percentages of the file's
# cases; the value as the listing shows it (MISSING for the marker, VARMISS
# for a value the variable's codes make missing under their kind, else two
# decimals).
# t-tests: over the selected cases whose values are not missing (the marker,
# or the variable's own codes); a paired test over the cases usable in both
# variables. Case selections as the Java test passes them:
#   all  every case;
#   sel  flags for the first 30 cases, case i (from 0) selected when i %% 3
#        is not 0; later cases are not selected.
# Run from the repository root:  Rscript tests/gen/statlib_frequency_ttest_ref.R
source("tests/gen/statlib_survey.R")
column <- function(v) as.numeric(data[[v]])
g <- function(x) sprintf("%.17g", x)

out <- file(file.path(folder, "survey_frequency_ref.txt"), "w")
writeLines("# frequency table of each numeric variable over all cases (tests/gen/statlib_frequency_ttest_ref.R)", out)
writeLines("# id value shown count percent cumulative", out)
for (v in seq_len(nrow(decl))) {
  if (as.integer(decl$alphanumeric[v]) == 1) next
  counts <- table(column(v))
  values <- as.numeric(names(counts))
  counts <- as.vector(counts)[order(values)]
  values <- sort(values)
  percent <- counts * 100 / n
  # the value as the listing shows it: the marker, a value the codes make
  # missing (kind 1: code 1; 2: codes 1 and 2; 3: codes 1 to 3; 4: code 3 to
  # code 2; 5: code 1 and code 3 to code 2), or the number to two decimals
  k <- as.numeric(decl$kind[v])
  c1 <- as.numeric(decl$code1[v]); c2 <- as.numeric(decl$code2[v]); c3 <- as.numeric(decl$code3[v])
  coded <- (k %in% c(1, 2, 3, 5) & values == c1) | (k %in% c(2, 3) & values == c2) |
    (k == 3 & values == c3) | (k %in% c(4, 5) & values >= c3 & values <= c2)
  shown <- ifelse(values == 1e35, "MISSING",
                  ifelse(coded, "VARMISS", sprintf("%.2f", values)))
  writeLines(paste(v, g(values), shown, counts, g(percent), g(cumsum(percent))), out)
}
close(out)

# One-sample tests: variable (1-based) and test value; paired tests: the two
# variables and the test value.
one <- list(c(2, 40), c(5, 50), c(7, 2500), c(6, 2), c(3, 1.5))
paired <- list(c(2, 5, -5), c(7, 2, 2000), c(4, 3, 0), c(6, 4, 0.5))
out <- file(file.path(folder, "survey_ttest_ref.txt"), "w")
writeLines("# t-tests of t.test() (tests/gen/statlib_frequency_ttest_ref.R)", out)
writeLines("# test set first second value cases t df stderr p", out)
for (set in names(selections)) {
  for (o in one) {
    x <- column(o[1])
    keep <- selections[[set]] & !missing(x, decl[o[1], ])
    r <- t.test(x[keep], mu = o[2])
    writeLines(paste("one", set, o[1], 0, g(o[2]), sum(keep), g(r$statistic), g(r$parameter),
                     g(r$stderr), g(r$p.value)), out)
  }
  for (p in paired) {
    x <- column(p[1]); y <- column(p[2])
    keep <- selections[[set]] & !missing(x, decl[p[1], ]) & !missing(y, decl[p[2], ])
    r <- t.test(x[keep], y[keep], paired = TRUE, mu = p[3])
    writeLines(paste("paired", set, p[1], p[2], g(p[3]), sum(keep), g(r$statistic),
                     g(r$parameter), g(r$stderr), g(r$p.value)), out)
  }
}
close(out)
