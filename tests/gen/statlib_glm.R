# Reference design of the general linear model set-up on the GLM fixture
# (tests/data/statlib/glm.csv, written here too): y, factors A (codes 1, 2,
# 5) and B (codes 0, 7),
# covariate x. Case 4 has x missing (excluded), case 9 y missing (kept,
# unobserved). glm_design_ref.txt: R's column names, then the design row of
# each used case (model.matrix(~ A * B + x) with contr.sum, levels in
# ascending order of their codes), then completeCases, observationCount
# and initialVariance.
# Run from the repository root:  Rscript tests/gen/statlib_glm.R
folder <- "tests/data/statlib"
set.seed(5151)
n <- 20
A <- sample(c(1, 2, 5), n, replace = TRUE)
B <- sample(c(0, 7), n, replace = TRUE)
x <- round(rnorm(n, 3, 1), 2)
y <- round(1 + A + 2 * B / 7 + 0.5 * x + rnorm(n), 2)
x[4] <- 1e35
y[9] <- 1e35
write.csv(data.frame(y, A, B, x), file.path(folder, "glm.csv"), row.names = FALSE, quote = FALSE)

d <- read.csv(file.path(folder, "glm.csv"))
u <- d[d$x != 1e35, ]
u$A <- factor(u$A, levels = sort(unique(u$A)))
u$B <- factor(u$B, levels = sort(unique(u$B)))
X <- model.matrix(~ A * B + x, data = u, contrasts.arg = list(A = "contr.sum", B = "contr.sum"))
observed <- u$y != 1e35
lines <- c(paste(colnames(X), collapse = " "),
           apply(X, 1, function(r) paste(sprintf("%.17g", r), collapse = " ")),
           sprintf("completeCases %d", sum(observed)),
           sprintf("observationCount %d", sum(observed)),
           sprintf("initialVariance %.17g", var(u$y[observed])))
writeLines(lines, file.path(folder, "glm_design_ref.txt"))
