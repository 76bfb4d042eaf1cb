# Reference figures of the statistics library's analyses on the survey
# fixture (tests/data/statlib/survey.csv with survey_declaration.csv).
# Missing values as the library reads them: 1e35 always; the declaration's
# kind selects the codes (1: code1; 2: code1, code2; 3: code1..code3;
# 4: code3 <= v <= code2; 5: code1 or code3 <= v <= code2).
# Case selections, as the Java test passes them:
#   all  every case;
#   sel  flags for the first 30 cases, case i (from 0) selected when i %% 3
#        is not 0; later cases are not selected.
# Run from the repository root:  Rscript tests/gen/statlib_ref.R
source("tests/gen/statlib_survey.R")

# The 13 descriptive values; those that are not defined (no case: all but the
# count and the sum; one case: the standard deviation; no variance: the
# skewness and kurtosis) are NA, as the library prints them.
describe13 <- function(x) {
  k <- length(x)
  if (k == 0) return(c(0, NA, 0, rep(NA, 10)))
  q <- quantile(x, c(0.5, 0.25, 0.75), type = 7, names = FALSE)
  s <- if (k >= 2) sd(x) else NA
  ss <- sum((x - mean(x))^2)
  # the moment forms g1 = m3 / m2^1.5 and g2 = m4 / m2^2 - 3 (type 1)
  m <- function(r) sum((x - mean(x))^r) / k
  sk <- if (ss > 0) m(3) / m(2)^1.5 else NA
  ku <- if (ss > 0) m(4) / m(2)^2 - 3 else NA
  c(k, mean(x), sum(x), ss, s, q[1], q[2], q[3], min(x), max(x), max(x) - min(x), sk, ku)
}

out <- file(file.path(folder, "survey_descriptive_ref.txt"), "w")
writeLines(paste("# descriptive figures of each numeric variable over its own valid cases",
                 "(tests/gen/statlib_ref.R)"), out)
writeLines("# set id cases mean sum ssq sd median q1 q3 min max range skewness kurtosis", out)
for (set in names(selections)) {
  for (v in seq_len(nrow(decl))) {
    d <- decl[v, ]
    if (as.integer(d$alphanumeric) == 1) next
    x <- as.numeric(data[[v]])
    keep <- selections[[set]] & !missing(x, d)
    figures <- describe13(x[keep])
    writeLines(paste(set, v, paste(sprintf("%.17g", figures), collapse = " ")), out)
  }
}
close(out)
