# Kendall's tau-b and its p-value on tied data, as R's cor.test gives it
# with ties (the normal approximation of S with the variance corrected for
# the ties of both variables; exact = FALSE, no continuity correction).
#
# tests/data/statlib/kendall_ties.csv: 60 cases of four variables with ties
# from light to heavy:
#   x1  normal values to two decimals (a few ties);
#   y1  related to x1, to one decimal (more ties);
#   x2  x1 plus noise cut into 4 ordered categories (heavy ties);
#   y2  x2 plus noise cut into 3 ordered categories (heavy ties).
# tests/data/statlib/kendall_ties_ref.txt, one line per pair "row column key
# value" (variable positions from 0, column < row): tau (cor, kendall) and p
# (cor.test, kendall, exact = FALSE).
# Run from the repository root:  Rscript tests/gen/statlib_kendall_ties_ref.R
set.seed(20261215)
n <- 60
x1 <- round(rnorm(n), 2)
y1 <- round(0.35 * x1 + rnorm(n), 1)
x2 <- as.integer(cut(x1 + rnorm(n), c(-Inf, -0.8, 0, 0.8, Inf)))
y2 <- as.integer(cut(0.4 * x2 + rnorm(n), c(-Inf, 0.6, 1.4, Inf)))
data <- data.frame(x1 = x1, y1 = y1, x2 = x2, y2 = y2)
write.csv(data, "tests/data/statlib/kendall_ties.csv", row.names = FALSE, quote = FALSE)

num <- function(x) sprintf("%.17g", x)
out <- character(0)
for (i in 1:3) for (j in 0:(i - 1)) {
  x <- data[[j + 1]]; y <- data[[i + 1]]
  out <- c(out, paste(i, j, "tau", num(cor(x, y, method = "kendall"))),
           paste(i, j, "p", num(suppressWarnings(
             cor.test(x, y, method = "kendall", exact = FALSE))$p.value)))
}
writeLines(out, "tests/data/statlib/kendall_ties_ref.txt")
