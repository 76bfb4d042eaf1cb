# Near-Guttman data for tests/e2e/scores_runaway: 400 cases of eight 2PL
# items of slope 30 (locations -1.75 .. 1.75), whose fit has no maximum:
# the slopes run off, and the person scores and item fits are taken at
# runaway estimates. Run from the checkout:
#   Rscript tests/gen/scores_runaway_data.R
# Output: tests/e2e/scores_runaway/files/gutt.dat (8 columns of 0/1).
set.seed(20261214)
b <- seq(-1.75, 1.75, length.out = 8)
th <- rnorm(400)
y <- sapply(b, function(bj) as.integer(runif(400) < plogis(30 * (th - bj))))
writeLines(apply(y, 1, paste, collapse = ""), "tests/e2e/scores_runaway/files/gutt.dat")
