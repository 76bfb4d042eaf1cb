# The balanced design file of the statistics library's grouped analyses
# (tests/data/statlib/design.csv) and R's figures for it:
#   design_anova_ref.txt   summary(aov(y ~ factor(g))) and
#                          summary(aov(y ~ factor(a) * factor(b)));
#   design_ttest_ref.txt   t.test(y ~ t, var.equal = TRUE / FALSE, mu = v) with
#                          p as 2 * pt(-abs(t), floor(df + 0.5)), and the
#                          matched test t.test(a[1:K], b[1:K], paired = TRUE,
#                          mu = v), a and b the two groups' values in data
#                          order; for the test values 0, -2.5 and 5.
# 30 cases: y (two decimals), g (three groups of ten), a x b (2 x 3 cells of
# five), t (groups 3 and 7 of 12 and 18 cases), m (groups 1 and 2 of 15).
# Run from the repository root:  Rscript tests/gen/statlib_grouped_ref.R
set.seed(20261213)
folder <- "tests/data/statlib"
n <- 30
cell <- sample(rep(1:6, each = 5))
design <- data.frame(
  y = round(rnorm(n, 50, 10), 2),
  g = sample(rep(1:3, each = 10)),
  a = (cell - 1) %% 2 + 1,
  b = (cell - 1) %/% 2 + 1,
  t = sample(rep(c(3, 7), c(12, 18))),
  m = sample(rep(1:2, each = 15)))
# the effects that the tests should see
design$y <- design$y + 4 * design$g + 3 * design$a - 2 * design$b + 2 * (design$t == 7)
write.csv(design, file.path(folder, "design.csv"), row.names = FALSE, quote = FALSE)
d <- read.csv(file.path(folder, "design.csv"))
g <- function(x) sprintf("%.17g", x)

out <- file(file.path(folder, "design_anova_ref.txt"), "w")
writeLines("# analyses of variance of design.csv (tests/gen/statlib_grouped_ref.R)", out)
writeLines("# design row df ss ms F p (NA where the row has none)", out)
rows <- function(label, fit, names) {
  s <- summary(fit)[[1]]
  for (i in seq_len(nrow(s)))
    writeLines(paste(label, names[i], s$Df[i], g(s$`Sum Sq`[i]), g(s$`Mean Sq`[i]),
                     g(s$`F value`[i]), g(s$`Pr(>F)`[i])), out)
}
rows("one", aov(y ~ factor(g), data = d), c("g", "ERROR"))
rows("two", aov(y ~ factor(a) * factor(b), data = d), c("a", "b", "INTERACTION", "ERROR"))
close(out)

out <- file(file.path(folder, "design_ttest_ref.txt"), "w")
writeLines("# grouped t-tests of design.csv (tests/gen/statlib_grouped_ref.R)", out)
writeLines("# independent value n1 n2 mean1 t df se p welch_t welch_df welch_se welch_p", out)
writeLines("# matched value K mean t df se p", out)
for (v in c(0, -2.5, 5)) {
  first <- d$y[d$t == 3]; second <- d$y[d$t == 7]
  pooled <- t.test(first, second, var.equal = TRUE, mu = v)
  welch <- t.test(first, second, var.equal = FALSE, mu = v)
  p <- function(r) 2 * pt(-abs(r$statistic), floor(r$parameter + 0.5))
  writeLines(paste("independent", g(v), length(first), length(second), g(mean(first)),
                   g(pooled$statistic), g(pooled$parameter), g(pooled$stderr), g(p(pooled)),
                   g(welch$statistic), g(welch$parameter), g(welch$stderr), g(p(welch))), out)
  a <- d$y[d$m == 1]; b <- d$y[d$m == 2]
  K <- min(length(a), length(b))
  r <- t.test(a[1:K], b[1:K], paired = TRUE, mu = v)
  writeLines(paste("matched", g(v), K, g(mean(a[1:K] - b[1:K])), g(r$statistic),
                   g(r$parameter), g(r$stderr), g(r$p.value)), out)
}
close(out)
