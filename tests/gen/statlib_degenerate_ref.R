# Degenerate data for the statistics library's entries, and R's figures of
# them (tests/statlib/checks/undefined_matrix.sh). Columns y, x1, x2, g2
# (two groups of 6), g3 (three groups), c1, c2:
#   const    y constant;
#   perfect  y = 1 + 2 x1 exactly (in two decimals): a perfect fit;
#   big      y, x1, x2 near 1e308 (their sums of squares beyond the double
#            range); bigm the same with y missing in case 1;
#   two      two cases;
#   zerodf   g3 one case a group (no error degrees of freedom), g2 a group
#            of one case.
# The figures: F and p of the analyses of variance of big's y, which do not
# depend on the scale (R's aov of y / 1e300), and its standard deviations
# (R's sd of the values / 1e300, times 1e300), beyond which R's own
# overflow.
# Run from the repository root:  Rscript tests/gen/statlib_degenerate_ref.R
set.seed(5)
folder <- "tests/data/statlib"
w <- function(d, name)
  write.csv(d, file.path(folder, paste0("degenerate_", name, ".csv")), row.names = FALSE,
            quote = FALSE)
mk <- function(y, x1, x2, g2, g3, c1, c2) data.frame(y, x1, x2, g2, g3, c1, c2)
w(mk(c(5, 7), c(1, 2), c(2, 5), c(1, 2), c(1, 2), c(1, 2), c(1, 2)), "two")
n <- 12; x1 <- round(rnorm(n), 2); x2 <- round(rnorm(n), 2)
g2 <- rep(1:2, each = 6); g3 <- rep(1:3, 4); c1 <- sample(1:2, n, TRUE); c2 <- sample(1:3, n, TRUE)
w(mk(rep(5, n), x1, x2, g2, g3, rep(1, n), c2), "const")
y <- round(rnorm(n, 10), 2)  # drawn as the user's fixtures draw it, unused
w(mk(round(1 + 2 * x1, 2), x1, x2, g2, g3, c1, c2), "perfect")
w(mk(round(rnorm(10, 10), 2), round(rnorm(10), 2), round(rnorm(10), 2), c(1, rep(2, 9)), 1:10,
     c(1, rep(2, 9)), c(1, 2, 3, 1, 2, 3, 1, 2, 3, 1)), "zerodf")
big <- c(1e308, 1.5e308, -1e308, 1.7e308, 0.9e308, -1.2e308, 1.1e308, 1.3e308, -0.5e308,
         1.6e308, 1.4e308, -1.7e308)
d <- mk(big, rev(big), big / 2 + 1e307, g2, g3, c1, c2)
w(d, "big")
# big with its first y missing (the marker 1e35), for the imputations
m <- d; m$y[1] <- 1e35
w(m, "bigm")

out <- file(file.path(folder, "degenerate_ref.txt"), "w")
writeLines("# figures of degenerate_big.csv (tests/gen/statlib_degenerate_ref.R)", out)
s <- d; s$y <- s$y / 1e300
a1 <- summary(aov(y ~ factor(g3), s))[[1]]
writeLines(sprintf("an1 %s %.3f %.3f", "g3", a1$"F value"[1], a1$"Pr(>F)"[1]), out)
a2 <- summary(aov(y ~ factor(g2) * factor(g3), s))[[1]]
for (r in 1:3) writeLines(sprintf("an2 %d %.3f %.3f", r, a2$"F value"[r], a2$"Pr(>F)"[r]), out)
# skewness and kurtosis as moment ratios (e1071's type 1), of the scaled values
for (v in c("y", "x1", "x2")) {
  x <- d[[v]] / 1e300
  m2 <- mean((x - mean(x))^2)
  writeLines(sprintf("sd %s %.4e %.3f %.3f", v, sd(x) * 1e300, mean((x - mean(x))^3) / m2^1.5,
                     mean((x - mean(x))^4) / m2^2 - 3), out)
}
close(out)
