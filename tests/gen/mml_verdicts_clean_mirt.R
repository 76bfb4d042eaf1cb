# mml_verdicts_clean_mirt.R: the lowest -2 log L of four clean sets of the
# end-to-end case mml_verdicts_clean, found by mirt on the program's grid
# (15 nodes on -4 .. 4, the normal density's weights normalised to sum 1).
# The sets are drawn again by tests/gen/verdict_sets.awk with the case's
# seeds. mirt's EM to a tolerance of 1e-8, then the fit's log-likelihood.
# (No 3PL here: where an asymptote runs to 0, mirt's EM creeps along its
# logit; tests/gen/mml_3pl_mirt.R fits the 3PL sets of mml_3pl_range.)
#
# Run from the repository root: Rscript tests/gen/mml_verdicts_clean_mirt.R
# Writes tests/data/estimation/mml_clean_mirt.txt.
suppressMessages(library(mirt))
sets <- list(
  list(name = "b1", M = "2PL", seed = 11, N = 500, J = 10, K = 2, type = "2PL"),
  list(name = "b2", M = "2PL", seed = 12, N = 1000, J = 20, K = 2, type = "2PL"),
  list(name = "g1", M = "GR", seed = 14, N = 500, J = 8, K = 4, type = "graded"),
  list(name = "p1", M = "GP", seed = 16, N = 600, J = 8, K = 4, type = "gpcm"))
theta <- matrix(seq(-4, 4, length.out = 15))
out <- c(sprintf("# mirt %s, tests/gen/mml_verdicts_clean_mirt.R: set, -2 log L",
                 packageVersion("mirt")))
for (s in sets) {
  cmd <- sprintf("awk -v M=%s -v seed=%d -v N=%d -v J=%d -v K=%d -f tests/gen/verdict_sets.awk",
                 s$M, s$seed, s$N, s$J, s$K)
  l <- system(cmd, intern = TRUE)
  X <- t(sapply(strsplit(l, ""), as.integer))
  colnames(X) <- paste0("I", seq_len(ncol(X)))
  m <- mirt(X, 1, itemtype = s$type, verbose = FALSE, TOL = 1e-8,
            technical = list(customTheta = theta, NCYCLES = 20000))
  out <- c(out, sprintf("%s %.3f", s$name, -2 * extract.mirt(m, "logLik")))
}
writeLines(out, "tests/data/estimation/mml_clean_mirt.txt")
