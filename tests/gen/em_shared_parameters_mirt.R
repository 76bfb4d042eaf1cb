# em_shared_parameters_mirt.R: mirt's maxima of the models whose parameters
# several items share, which EM refuses and L-BFGS-B, the unconstrained
# minimiser and SQP estimate (tests/e2e/em_shared_parameters).
#
# From the repository root:  Rscript tests/gen/em_shared_parameters_mirt.R
# Writes tests/e2e/em_shared_parameters/files/cav.dat (mokken's cavalini,
# items 1, 3, 5, 9, 11, 13, 14, 15, coded 0-3, 828 cases) and
# tests/data/estimation/em_shared_parameters_mirt.txt, "m2ll MODEL -2logL":
#   rating  the rating scale model on cav.dat, P(k) proportional to
#           exp(k (theta - S_1) - B(k)): mirt's "rsm", slopes 1, the
#           trait's variance held at 1
#   1pl     one slope for all 15 items of examples/example.dat: a 2PL whose
#           slopes are constrained equal
#   2pl     the 2PL of examples/example.dat, the maximum of the 3PL whose
#           lower asymptotes are one parameter: the likelihood is highest
#           with it at 0, where the 3PL is the 2PL
# on the program's grid: 15 nodes on -4 .. 4, the normal density at each
# normalised to sum 1 (mirt's customTheta).
suppressMessages({
  library(mirt)
  library(mokken)
})
data(cavalini, package = "mokken")
cav <- as.matrix(cavalini[, c(1, 3, 5, 9, 11, 13, 14, 15)])
stopifnot(all(cav %in% 0:3))
writeLines(apply(cav, 1, paste, collapse = ""), "tests/e2e/em_shared_parameters/files/cav.dat")
colnames(cav) <- paste0("ITEM", 1:8)
ex <- do.call(rbind, lapply(strsplit(readLines("examples/example.dat"), ""), as.integer))
colnames(ex) <- paste0("ITEM", 1:15)
grid <- list(customTheta = matrix(seq(-4, 4, length.out = 15)), NCYCLES = 5000)
fit <- function(...) mirt(..., technical = grid, TOL = 1e-9, verbose = FALSE)

sv <- mirt(cav, 1, "rsm", pars = "values", technical = grid)
sv$value[sv$name == "COV_11"] <- 1
sv$est[sv$name == "COV_11"] <- FALSE
rating <- fit(cav, 1, "rsm", pars = sv)
one <- fit(ex, mirt.model("F = 1-15\nCONSTRAIN = (1-15, a1)"), "2PL")
two <- fit(ex, 1, "2PL")
out <- c(sprintf("# mirt %s, mokken %s (tests/gen/em_shared_parameters_mirt.R)",
                 packageVersion("mirt"), packageVersion("mokken")),
         sprintf("m2ll rating %.4f", -2 * extract.mirt(rating, "logLik")),
         sprintf("m2ll 1pl %.4f", -2 * extract.mirt(one, "logLik")),
         sprintf("m2ll 2pl %.4f", -2 * extract.mirt(two, "logLik")))
writeLines(out, "tests/data/estimation/em_shared_parameters_mirt.txt")
