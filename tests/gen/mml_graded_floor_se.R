# mml_graded_floor_se.R: standard errors at the maximum of the program's
# marginal likelihood for the graded set of mml_graded_floor_ref.R, found
# independently of the program: the Hessian of -log L (the likelihood of
# mml_graded_floor_ref.R, every category probability the model's own) in the
# program's parameters (per item a, B_1 .. B_4 of the logit a theta + B_k)
# by numDeriv::hessian (Richardson extrapolation) at the stored maximum, and
# SE = sqrt(diag(solve(H))).
#
# Run from the repository root, after mml_graded_floor_ref.R:
#   Rscript tests/gen/mml_graded_floor_se.R
# Writes tests/data/estimation/mml_graded_floor_se.txt (per item SE(a),
# SE(B_1) .. SE(B_4)).
library(numDeriv)
nodes <- seq(-4, 4, length.out = 15)
w <- dnorm(nodes) * (nodes[2] - nodes[1])
w <- w / sum(w)  # the grid's weights sum to 1
K <- 5; J <- 8
y <- t(sapply(readLines("tests/e2e/mml_graded_floor/files/items.dat"),
              function(s) as.integer(strsplit(s, "")[[1]]) - 1))
key <- apply(y, 1, paste, collapse = "")
tab <- table(key)
yp <- t(sapply(names(tab), function(s) as.integer(strsplit(s, "")[[1]])))
fp <- as.vector(tab)
# Category probabilities of the logit a theta + B_k, B_1 > ... > B_{K-1}.
graded_probs <- function(a, B, theta) {
  S <- cbind(1, sapply(B, function(Bk) plogis(a * theta + Bk)), 0)
  S[, 1:K, drop = FALSE] - S[, 2:(K + 1), drop = FALSE]
}
negll <- function(par) {
  like <- matrix(1, nrow(yp), length(nodes))
  for (j in 1:J) {
    q <- par[(j - 1) * K + 1:K]
    P <- graded_probs(q[1], q[2:K], nodes)
    like <- like * pmax(t(P[, yp[, j] + 1, drop = FALSE]), .Machine$double.xmin)
  }
  -sum(fp * log(like %*% w))
}
par <- as.numeric(grep("^#", readLines("tests/data/estimation/mml_graded_floor_par.txt"),
                       value = TRUE, invert = TRUE))
H <- hessian(negll, par)
se <- sqrt(diag(solve(H)))
writeLines(c("# per item SE(a), SE(B_1) .. SE(B_4) at the maximum (tests/gen/mml_graded_floor_se.R)",
             sprintf("%.6f", se)), "tests/data/estimation/mml_graded_floor_se.txt")
cat(sprintf("2 F at the stored maximum %.6f\n", 2 * negll(par)))
print(round(matrix(se, ncol = K, byrow = TRUE), 4))
