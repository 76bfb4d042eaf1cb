# Reference figures of e2e.constraints_chain: mirt's 2PL of examples/example.dat
# with the slopes of ITEM1-ITEM5 equal, on the program's grid (15 equally
# spaced nodes on -4 .. 4, the standard normal density normalised on them).
# Prints -2 log L and the common slope.
#   Rscript tests/gen/constraints_chain_mirt.R examples/example.dat
suppressPackageStartupMessages(library(mirt))
args <- commandArgs(trailingOnly = TRUE)
lines <- readLines(args[1])
y <- t(sapply(lines, function(s) as.integer(strsplit(s, "")[[1]])))
colnames(y) <- paste0("ITEM", 1:15)
nodes <- seq(-4, 4, length.out = 15)
model <- mirt.model("F = 1-15\nCONSTRAIN = (1-5, a1)")
m <- mirt(y, model, "2PL", technical = list(customTheta = matrix(nodes), NCYCLES = 5000),
          TOL = 1e-9, verbose = FALSE)
cf <- coef(m, simplify = TRUE)$items
cat(sprintf("m2ll %.3f\nslope %.4f\n", -2 * extract.mirt(m, "logLik"), cf[1, "a1"]))
