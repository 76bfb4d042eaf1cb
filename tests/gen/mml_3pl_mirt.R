# mml_3pl_mirt.R: mirt's 3PL fits of the sets of the end-to-end cases
# mml_3pl_range and mml_no_maximum, on the program's grid (15 nodes on
# -4 .. 4, the normal density's weights normalised to sum 1, as mirt's
# customTheta normalises them):
#   abortion  ltm's Abortion data (379 cases, 4 items), written here from the
#             installed ltm package into examples/abortion.dat; every lower
#             asymptote runs to 0, where the 3PL is the 2PL;
#   z33       a clean 3PL set of 2000 cases and 10 items with lower
#             asymptotes from 0 to 0.25 (tests/gen/verdict_sets.awk, M=3P0,
#             seed 33), drawn again by the case;
#   guess     the 3PL set of mml_no_maximum (8 items, 1000 cases, drawn
#             without guessing).
# mirt keeps the lower asymptote g free on the logit scale, whose limit is
# 0: its maximum is the 3PL's over [0, 1). EM to a tolerance of 1e-10; as
# a g runs to 0 its logit runs off and EM creeps (50000 cycles leave the
# clean set 0.03 above its maximum), so the items whose g ends below 0.001
# are fitted again with g fixed at 0, the bound that holds them: the
# maximum on that face of the range, no higher than the free fit. Standard
# errors by Oakes' identity; that of g from its logit's by the delta
# method, g (1 - g) SE(logit g) (none for a g fixed at 0: -1). mirt's d is
# the program's intercept B (the logit a theta + B).
#
# Run from the repository root: Rscript tests/gen/mml_3pl_mirt.R
# Writes examples/abortion.dat and
# tests/data/estimation/mml_3pl_mirt.txt: per set a line "set m2ll value",
# then per item "set j c se_c B se_B a se_a".
suppressMessages({
  library(mirt)
  library(ltm)
})
theta <- matrix(seq(-4, 4, length.out = 15))

data(Abortion, package = "ltm")
abortion <- as.matrix(Abortion)
stopifnot(nrow(abortion) == 379, ncol(abortion) == 4, all(abortion %in% 0:1))
writeLines(apply(abortion, 1, paste, collapse = ""), "examples/abortion.dat")

read_set <- function(lines) {
  X <- t(sapply(strsplit(lines, ""), as.integer))
  colnames(X) <- paste0("I", seq_len(ncol(X)))
  X
}
sets <- list(
  abortion = read_set(readLines("examples/abortion.dat")),
  z33 = read_set(system(
    "awk -v M=3P0 -v seed=33 -v N=2000 -v J=10 -v K=2 -f tests/gen/verdict_sets.awk",
    intern = TRUE)),
  guess = read_set(readLines("tests/e2e/mml_no_maximum/files/guess.dat")))

out <- sprintf("# mirt %s, tests/gen/mml_3pl_mirt.R: set m2ll -2logL; set j c se_c B se_B a se_a",
               packageVersion("mirt"))
fit <- function(X, at_zero = integer()) {
  sv <- mirt(X, 1, itemtype = "3PL", pars = "values", technical = list(customTheta = theta))
  g <- sv$name == "g" & sv$item %in% colnames(X)[at_zero]
  sv$value[g] <- 0
  sv$est[g] <- FALSE
  mirt(X, 1, itemtype = "3PL", pars = sv, SE = TRUE, SE.type = "Oakes", TOL = 1e-10,
       verbose = FALSE, technical = list(customTheta = theta, NCYCLES = 50000))
}
g_of <- function(m) sapply(coef(m)[seq_len(extract.mirt(m, "nitems"))],
                          function(p) if ("logit(g)" %in% colnames(p)) plogis(p[1, "logit(g)"])
                                      else p[1, "g"])
for (name in names(sets)) {
  X <- sets[[name]]
  free <- fit(X)
  at_zero <- which(g_of(free) < 0.001)
  m <- if (length(at_zero) > 0) fit(X, at_zero) else free
  cat(sprintf("%s: free fit %.3f, with %d asymptotes at 0 %.3f\n", name,
              -2 * extract.mirt(free, "logLik"), length(at_zero), -2 * extract.mirt(m, "logLik")))
  stopifnot(extract.mirt(m, "logLik") >= extract.mirt(free, "logLik") - 1e-6)
  out <- c(out, sprintf("%s m2ll %.3f", name, -2 * extract.mirt(m, "logLik")))
  co <- coef(m, printSE = TRUE)
  for (j in seq_len(ncol(X))) {
    p <- co[[j]]
    if (j %in% at_zero) {
      g <- 0
      se_g <- -1
    } else {
      g <- plogis(p["par", "logit(g)"])
      se_g <- g * (1 - g) * p["SE", "logit(g)"]
    }
    out <- c(out, sprintf("%s %d %.5f %.5f %.5f %.5f %.5f %.5f", name, j, g, se_g, p["par", "d"],
                          p["SE", "d"], p["par", "a1"], p["SE", "a1"]))
  }
}
writeLines(out, "tests/data/estimation/mml_3pl_mirt.txt")
cat(out, sep = "\n")
