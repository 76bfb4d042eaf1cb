# e2e_reversed_items_mirt.R: data and mirt's figures of the end-to-end case
# reversed_items, whose items include two reverse-keyed ones (negative
# slopes): the seven social-inhibition items of mokken's DS14 (Si1 and Si3
# reverse keyed), 532 complete cases, and the sex as a grouping variable.
#
# From the repository root:  Rscript tests/gen/e2e_reversed_items_mirt.R
# Writes
#   tests/e2e/reversed_items/files/si.dat     the seven items (0-4) and Male (0/1), (8F1.0)
#   tests/e2e/reversed_items/files/sibin.dat  the items scored 1 from 2 up, and Male
#   tests/data/output/reversed_items_mirt.txt one line per item and fit:
#     fit item a b_1 .. b_K-1
#   with coef(..., IRTpars = TRUE): the slope a and the difficulties
#   b_k = -d_k/a of the logit a theta + d_k (2PL: P(1); graded: P(X >= k)).
# Fits: 2pl and graded, one group, on the program's grid (15 nodes on -4 .. 4,
# the normal density at each normalised to sum 1, mirt's customTheta);
# dif2pl and difgraded, the two groups by Male (0 first) with the slopes
# shared, the intercepts of each group free, both means at 0 and group 2's
# variance free (multipleGroup, invariance slopes and free_var), on mirt's
# own grid (61 nodes on -6 .. 6): the program moves group 2's nodes with its
# SD where mirt weights fixed nodes by its density, so these figures are
# near, not equal, to the program's.
suppressMessages({library(mokken); library(mirt)})
data(DS14)
d <- as.data.frame(DS14[complete.cases(DS14), ])
items <- c("Si1*", "Si3*", "Si6", "Si8", "Si10", "Si11", "Si14")
y <- as.matrix(d[, items])
colnames(y) <- paste0("ITEM", 1:7)
ybin <- (y >= 2) * 1L
male <- d[, "Male"]
stopifnot(nrow(y) == 532)
wr <- function(m, f) writeLines(apply(m, 1, paste, collapse = ""), f)
wr(cbind(y, male), "tests/e2e/reversed_items/files/si.dat")
wr(cbind(ybin, male), "tests/e2e/reversed_items/files/sibin.dat")

grid <- list(customTheta = matrix(seq(-4, 4, length.out = 15)), NCYCLES = 5000)
rows <- function(fit, cf) {
  out <- character(0)
  for (j in 1:7) {
    p <- cf[[paste0("ITEM", j)]]
    b <- p[1, grepl("^b", colnames(p))]
    out <- c(out, paste(fit, j, sprintf("%.5f", p[1, "a"]), paste(sprintf("%.5f", b), collapse = " ")))
  }
  out
}
m2 <- mirt(ybin, 1, "2PL", technical = grid, TOL = 1e-8, verbose = FALSE)
mg <- mirt(y, 1, "graded", technical = grid, TOL = 1e-8, verbose = FALSE)
group <- factor(male, levels = c(0, 1))
inv <- c("slopes", "free_var")
d2 <- multipleGroup(ybin, 1, group, itemtype = "2PL", invariance = inv, TOL = 1e-8,
                    technical = list(NCYCLES = 5000), verbose = FALSE)
dg <- multipleGroup(y, 1, group, itemtype = "graded", invariance = inv, TOL = 1e-8,
                    technical = list(NCYCLES = 5000), verbose = FALSE)
cd2 <- coef(d2, IRTpars = TRUE)
cdg <- coef(dg, IRTpars = TRUE)
out <- c(sprintf("# mirt %s (tests/gen/e2e_reversed_items_mirt.R)", packageVersion("mirt")),
         rows("2pl", coef(m2, IRTpars = TRUE)), rows("graded", coef(mg, IRTpars = TRUE)),
         rows("dif2pl.g1", cd2[["0"]]), rows("dif2pl.g2", cd2[["1"]]),
         rows("difgraded.g1", cdg[["0"]]), rows("difgraded.g2", cdg[["1"]]))
writeLines(out, "tests/data/output/reversed_items_mirt.txt")
