# mml_cap_step_data.R: the data set of the end-to-end case mml_cap_step: a
# 2PL on 200 items and 10000 cases (R's default generator, seed 1110),
# written as 200 one-digit columns, one case per line.
#   slopes a_j ~ U(0.7, 2.0), intercepts d_j = -a_j u_j with u_j ~ U(-1.5, 1.5),
#   traits ~ N(0, 1), P(x_ij = 1) = plogis(a_j theta_i + d_j).
# At the maximum the program reaches, the probability of item 129 at grid
# point 13 (theta 2.857) lies just inside the cap at 1 (exp(z) = 1000.001).
#   Rscript tests/gen/mml_cap_step_data.R FILE
args <- commandArgs(TRUE)
out <- if (length(args) >= 1) args[1] else "items.dat"
set.seed(1110)
N <- 1e4
J <- 200
aa <- runif(J, 0.7, 2.0)
d <- -aa * runif(J, -1.5, 1.5)
th <- rnorm(N)
x <- (matrix(runif(N * J), N, J) < plogis(outer(th, aa) + rep(d, each = N))) * 1L
writeLines(apply(x, 1, paste, collapse = ""), out)
