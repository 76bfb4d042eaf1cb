# mml_3pl_edges_data.R: the three data sets of the end-to-end case
# mml_3pl_edges, drawn from the 3PL P = c + (1 - c) plogis(a (theta - b))
# with a standard normal theta (R's generator, set.seed(20240815); the
# draws of two further sets in between are made and dropped, so that each
# set is the one a user's trial drew):
#   c0     2000 cases, 10 items, every c 0: a 2PL set fitted as 3PL;
#   chigh  2000 cases, 8 items, c = 0.1 0 0.2 0.97 0.999 0 0.2 0.1 (item 5
#          answered right by all but two cases, item 4's asymptote near 1);
#   ceil   1500 cases, 10 items, every c 0.15, b about -2 (proportions
#          right 0.947 to 0.995).
# Run from the repository root:
#   Rscript tests/gen/mml_3pl_edges_data.R
# Writes tests/e2e/mml_3pl_edges/files/<set>.cnt: the count and the
# pattern of each distinct response pattern, in the order of the patterns.
set.seed(20240815)
gen <- function(name, N, a, b, c) {
  th <- rnorm(N); J <- length(a)
  P <- sapply(1:J, function(j) c[j] + (1 - c[j]) / (1 + exp(-(a[j] * (th - b[j])))))
  Y <- (matrix(runif(N * J), N, J) < P) * 1L
  if (is.null(name)) return(invisible())
  tab <- table(apply(Y, 1, paste, collapse = ""))
  writeLines(sprintf("%d %s", as.vector(tab), names(tab)),
             file.path("tests/e2e/mml_3pl_edges/files", paste0(name, ".cnt")))
}
gen("c0", 2000, runif(10, 0.8, 2), rnorm(10), rep(0, 10))
gen(NULL, 3000, runif(12, 0.8, 2.2), rnorm(12, 0.3), c(0,0,0,0.2,0.2,0.25,0.3,0,0.1,0.15,0,0.2))
gen("chigh", 2000, c(1.2,1.5,1,1.8,1.3,1,1.4,1.1), c(-0.5,0,0.5,1,1.5,-1,0.2,0.8), c(0.1,0,0.2,0.97,0.999,0,0.2,0.1))
gen(NULL, 40, c(1,1.5,2,1.2,0.8,1.6), c(-1,-0.5,0,0.5,1,0), c(0.2,0,0.1,0.3,0,0.2))
gen("ceil", 1500, runif(10, 1.5, 3), rnorm(10, -2, 0.5), rep(0.15, 10))
