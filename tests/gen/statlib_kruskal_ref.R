# Reference figures of the Kruskal-Wallis test and the multiple comparisons of
# mean ranks on the survey fixture (tests/data/statlib/survey.csv with
# survey_declaration.csv), missing values as in statlib_ref.R.
#
# Runs, as the Java test and the unit test make them (variable numbers from 1
# here; the host passes them from 0):
#   grp_pair  variables age, score_total_points, q&a<b, income by group,
#             pairwise deletion;
#   grp_list  the same, listwise deletion;
#   grp_sel   the same pairwise, cases selected as "sel" in statlib_ref.R;
#   sex_pair  age and income by sex (two groups), pairwise deletion.
# Per run and variable (its position from 1 in the list):
#   H   kruskal.test's statistic (tie-corrected);
#   p   pchisq(H, q - 1, lower.tail = FALSE), written only when every
#       non-empty group has at least 6 cases (the listing prints it then);
#   U   wilcox.test's W of the group with the smaller value against the other
#       (two non-empty groups only);
#   z   Dunn's z of each pair of non-empty groups in listing order, from the
#       mean ranks of rank() over the kept cases and the tie sum;
#   crit  qnorm(1 - alpha / (2 M)) for alpha 0.1, 0.05, 0.01, M = k(k - 1)/2
#       over all groups of the run.
# Run from the repository root:  Rscript tests/gen/statlib_kruskal_ref.R
source("tests/gen/statlib_survey.R")
column <- function(j) as.numeric(data[[j]])
isMissing <- function(j) missing(column(j), decl[j, ])

all <- selections$all
sel <- selections$sel

out <- character(0)
put <- function(...) out <<- c(out, paste(...))

run <- function(tag, group, vars, listwise, selected) {
  used <- selected & !isMissing(group)
  if (listwise) for (j in vars) used <- used & !isMissing(j)
  g <- column(group)
  levels <- sort(unique(g[used]))
  k <- length(levels)
  M <- k * (k - 1) / 2
  for (i in seq_along(vars)) {
    j <- vars[i]
    keep <- used & !isMissing(j)
    x <- column(j)[keep]
    gx <- g[keep]
    H <- unname(kruskal.test(x, factor(gx))$statistic)
    put(tag, i, "H", sprintf("%.17g", H))
    sizes <- sapply(levels, function(l) sum(gx == l))
    nonEmpty <- levels[sizes > 0]
    if (all(sizes[sizes > 0] >= 6))
      put(tag, i, "p", sprintf("%.17g", pchisq(H, length(nonEmpty) - 1, lower.tail = FALSE)))
    if (length(nonEmpty) == 2) {
      W <- suppressWarnings(wilcox.test(x[gx == nonEmpty[1]], x[gx == nonEmpty[2]],
                                        exact = FALSE))$statistic
      put(tag, i, "U", sprintf("%.17g", unname(W)))
    }
    r <- rank(x)
    N <- length(x)
    ties <- table(x)
    T <- sum(ties^3 - ties)
    F <- (N * (N + 1) - T / (N - 1)) / 12
    row <- 0
    for (a in seq_len(k - 1)) {
      if (sizes[a] == 0) next
      for (b in (a + 1):k) {
        if (sizes[b] == 0) next
        row <- row + 1
        diff <- mean(r[gx == levels[a]]) - mean(r[gx == levels[b]])
        z <- diff / sqrt(F * (1 / sizes[a] + 1 / sizes[b]))
        put(tag, i, "z", row, sprintf("%.17g", z))
      }
    }
    for (alpha in c(0.1, 0.05, 0.01))
      put(tag, i, "crit", sprintf("%.17g", qnorm(1 - alpha / (2 * M))))
  }
}

# group 4, sex 3; age 2, score_total_points 5, q&a<b 6, income 7
run("grp_pair", 4, c(2, 5, 6, 7), FALSE, all)
run("grp_list", 4, c(2, 5, 6, 7), TRUE, all)
run("grp_sel", 4, c(2, 5, 6, 7), FALSE, sel)
run("sex_pair", 3, c(2, 7), FALSE, all)
writeLines(out, file.path(folder, "survey_kruskal_ref.txt"))
