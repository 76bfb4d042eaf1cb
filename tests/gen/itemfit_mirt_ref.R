# itemfit_mirt_ref.R: the item and person fit of a 2PL run checked against
# mirt (Debian r-cran-mirt) at the program's own estimates and EAP scores
# (tests/e2e/itemfit_mirt).
#
# Two steps, from the repository root:
#   Rscript tests/gen/itemfit_mirt_ref.R data
#     simulates 1000 cases of 15 2PL items (a 0.7 .. 1.5, b -1.2 .. 1.2) into
#     tests/e2e/itemfit_mirt/files/fit.dat;
#   (cd <copy of tests/e2e/itemfit_mirt/files> && pellam IN=fit.txt)
#   Rscript tests/gen/itemfit_mirt_ref.R ref <that folder>
#     reads the run's parameter file (fitpar.txt: per item beta and a, the
#     logit a theta - beta) and EAP scores (fit_theta.dat), fixes a mirt 2PL
#     at those parameters (d = -beta) and writes
#     tests/e2e/itemfit_mirt/files/mirt_ref.txt:
#       item j S_X2 df.S_X2 p.S_X2 S_G2 p.S_G2 X2 G2 outfit infit
#       case i outfit infit
# S_X2 on the program's grid (15 nodes on -4 .. 4; quadpts and theta_lim),
# with mincell = 0 so that no cell is pooled (no score class has a single
# case, which mirt would merge); S_G2 = 2 sum O ln(O / E) over mirt's
# unpooled observed and expected tables, on df.S_X2. X2 (Yen's Q1) and G2
# (McKinley-Mills) over ten groups of 100 persons ordered by the EAP
# scores, at each group's mean score; infit and outfit from
# itemfit(fit_stats = "infit") and personfit at the EAP scores.
suppressMessages(library(mirt))
args <- commandArgs(trailingOnly = TRUE)
files <- "tests/e2e/itemfit_mirt/files"
n <- 1000
k <- 15
if (args[1] == "data") {
  set.seed(20261214)
  a <- seq(0.7, 1.5, length.out = k)
  b <- seq(-1.2, 1.2, length.out = k)
  th <- rnorm(n)
  X <- matrix(as.integer(runif(n * k) < plogis(a * (outer(th, rep(1, k)) - matrix(b, n, k, byrow = TRUE)))), n, k)
  writeLines(apply(X, 1, paste, collapse = ""), file.path(files, "fit.dat"))
  quit(save = "no")
}
run <- args[2]
X <- do.call(rbind, lapply(strsplit(readLines(file.path(files, "fit.dat")), ""), as.integer))
colnames(X) <- paste0("ITEM", 1:k)
par <- readLines(file.path(run, "fitpar.txt"))
items <- read.table(text = par[3 + seq_len(k)])
beta <- items[, 3]
a <- items[, 4]
theta <- read.table(file.path(run, "fit_theta.dat"), header = TRUE)$THETA
stopifnot(length(theta) == n)
score <- rowSums(X)
stopifnot(all(table(factor(score, levels = 1:(k - 1))) >= 2))
sv <- mirt(X, 1, itemtype = "2PL", pars = "values")
for (j in 1:k) {
  sv$value[sv$item == colnames(X)[j] & sv$name == "a1"] <- a[j]
  sv$value[sv$item == colnames(X)[j] & sv$name == "d"] <- -beta[j]
}
sv$est[sv$name %in% c("a1", "d")] <- TRUE
mod <- mirt(X, 1, itemtype = "2PL", pars = sv, TOL = NaN, verbose = FALSE)
grid <- list(quadpts = 15, theta_lim = c(-4, 4))
sx <- do.call(itemfit, c(list(mod, fit_stats = "S_X2", mincell = 0), grid))
tabs <- do.call(itemfit, c(list(mod, fit_stats = "S_X2", mincell = 0, return.tables = TRUE), grid))
sg2 <- sapply(1:k, function(j) {
  O <- tabs$O[[j]]
  E <- tabs$E[[j]]
  2 * sum(ifelse(O > 0, O * log(O / E), 0), na.rm = TRUE)
})
ig <- itemfit(mod, fit_stats = c("X2", "G2"), Theta = matrix(theta), mincell.X2 = 0)
inf <- itemfit(mod, fit_stats = "infit", Theta = matrix(theta))
pf <- personfit(mod, Theta = matrix(theta))
f <- function(v) sprintf("%.10g", v)
out <- character(0)
for (j in 1:k)
  out <- c(out, paste("item", j, f(sx$S_X2[j]), sx$df.S_X2[j], f(sx$p.S_X2[j]), f(sg2[j]),
                      f(pchisq(sg2[j], sx$df.S_X2[j], lower.tail = FALSE)), f(ig$X2[j]), f(ig$G2[j]),
                      f(inf$outfit[j]), f(inf$infit[j])))
for (i in 1:n) out <- c(out, paste("case", i, f(pf$outfit[i]), f(pf$infit[i])))
writeLines(out, file.path(files, "mirt_ref.txt"))
