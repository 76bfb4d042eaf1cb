# LSAT6 (mirt's table, 1000 cases of five items) with given 2PL parameters
# that are not the estimates, for tests/e2e/given_parameters_save. Writes
#   tests/e2e/given_parameters_save/files/lsat6.dat: the responses
#   tests/e2e/given_parameters_save/files/given.csv: the parameter file
#     (ITEMNAME, BETA(B), ALPHA), its lines in another order than the items
#   tests/e2e/given_parameters_save/files/ref.txt: "key value" lines:
#     m2ll, -2 log L of the data at the given parameters by mirt (all
#     parameters fixed; 15 quadrature points on -4..4, the program's grid)
#     and by plain quadrature over the same grid (weights that sum to 1, as
#     the program's and mirt's do); aic and bic with
#     the ten parameters of the model, from mirt's -2 log L; the five quintiles' lowest and highest total
#     scores (the positions of the cases sorted by total score in runs of 200, every case in the run
#     of its mid-rank, so that tied scores share a quintile; - - for an empty one)
# Run from the checkout: Rscript tests/gen/e2e_given_parameters_save.R
suppressPackageStartupMessages(library(mirt))
dir <- "tests/e2e/given_parameters_save/files"
tab <- LSAT6
y <- as.matrix(tab[rep(seq_len(nrow(tab)), tab$Freq), 1:5])
colnames(y) <- paste0("ITEM", 1:5)
writeLines(apply(y, 1, paste, collapse = ""), file.path(dir, "lsat6.dat"))
given <- data.frame(ITEMNAME = paste0("ITEM", c(3, 1, 5, 2, 4)),
                    b = c(0.0, -2.5, -2.0, -1.0, -1.5), a = c(1.2, 1.0, 0.6, 0.9, 0.8))
writeLines(c("ITEMNAME,BETA(B),ALPHA", sprintf("%s,%.2f,%.2f", given$ITEMNAME, given$b, given$a)),
           file.path(dir, "given.csv"))
g <- given[order(given$ITEMNAME), ]
sv <- mirt(y, 1, "2PL", pars = "values")
for (j in 1:5) {
  it <- sv$item == g$ITEMNAME[j]
  sv$value[it & sv$name == "a1"] <- g$a[j]
  sv$value[it & sv$name == "d"] <- -g$a[j] * g$b[j]
}
sv$est <- FALSE
m <- mirt(y, 1, "2PL", pars = sv, quadpts = 15, technical = list(theta_lim = c(-4, 4)),
          verbose = FALSE)
x <- seq(-4, 4, length.out = 15); w <- dnorm(x) / sum(dnorm(x))
L <- sapply(x, function(t) apply(y, 1, function(r) prod(ifelse(r == 1, 1, -1) * plogis(g$a * (t - g$b)) + (r == 0))))
quad <- -2 * sum(log(L %*% w))
tot <- rowSums(y)
quintile <- 1 + rowSums(outer(rank(tot), 200 * (1:4) + 0.5, ">"))
out <- file(file.path(dir, "ref.txt"), "w")
cat("# mirt", as.character(packageVersion("mirt")), "(tests/gen/e2e_given_parameters_save.R)\n", file = out)
cat(sprintf("m2ll %.5f\nm2ll_quadrature %.5f\naic %.5f\nbic %.5f\n", -2 * logLik(m), quad,
            -2 * logLik(m) + 2 * 10, -2 * logLik(m) + log(1000) * 10), file = out)
for (q in 1:5) {
  s <- tot[quintile == q]
  if (length(s) == 0) {
    cat(sprintf("quintile %d - -\n", q), file = out)
  } else {
    cat(sprintf("quintile %d %d %d\n", q, min(s), max(s)), file = out)
  }
}
close(out)
