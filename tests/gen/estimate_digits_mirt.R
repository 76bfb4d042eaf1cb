# estimate_digits_mirt.R: mirt's maximum of the 2PL of LSAT6 with the slope
# of item 1 fixed at 123.4375 (its intercept near 144), whose estimate
# tables tests/e2e/estimate_digits prints at every DIGITS.
#
# From the repository root:  Rscript tests/gen/estimate_digits_mirt.R
# Writes tests/data/output/estimate_digits_mirt.txt:
#   m2ll -2logL
#   item j B a b    the logit a theta + B and the difficulty b = -B/a
# on the program's grid: 15 nodes on -4 .. 4, the normal density at each
# normalised to sum 1 (mirt's customTheta).
suppressMessages(library(mirt))
y <- as.matrix(LSAT6[rep(seq_len(nrow(LSAT6)), LSAT6$Freq), 1:5])
colnames(y) <- paste0("ITEM", 1:5)
stopifnot(identical(unname(apply(y, 1, paste, collapse = "")), readLines("examples/lsat6.dat")))
grid <- list(customTheta = matrix(seq(-4, 4, length.out = 15)), NCYCLES = 5000)
sv <- mirt(y, 1, "2PL", pars = "values", technical = grid)
sv$value[sv$item == "ITEM1" & sv$name == "a1"] <- 123.4375
sv$est[sv$item == "ITEM1" & sv$name == "a1"] <- FALSE
sv$value[sv$item == "ITEM1" & sv$name == "d"] <- 140
m <- mirt(y, 1, "2PL", pars = sv, technical = grid, TOL = 1e-10, verbose = FALSE)
cf <- coef(m, simplify = TRUE)$items
out <- c(sprintf("# mirt %s (tests/gen/estimate_digits_mirt.R)", packageVersion("mirt")),
         sprintf("m2ll %.4f", -2 * extract.mirt(m, "logLik")))
for (j in 1:5)
  out <- c(out, sprintf("item %d %.7f %.7f %.7f", j, cf[j, "d"], cf[j, "a1"], -cf[j, "d"] / cf[j, "a1"]))
writeLines(out, "tests/data/output/estimate_digits_mirt.txt")
