# IRT true-score equating of the equating example (examples/formx.csv and
# formy.csv, anchors X15-X20 = Y1-Y6, mean/sigma) by equateIRT, for
# tests/e2e/example_equate: for every X score S = 1..19 the theta on X's
# scale and the Y true score at A theta + B (logistic, no scaling
# constant, no guessing). R's uniroot on sum_j P_Xj(theta) = S gives the
# same figures to 1e-10 (checked here).
# Run from the checkout: Rscript tests/gen/analyses_equate_tse.R
# Writes tests/data/analyses/equate_example_tse.txt: "S theta y" lines.
suppressPackageStartupMessages(library(equateIRT))
x <- read.csv("examples/formx.csv")
y <- read.csv("examples/formy.csv")
xn <- as.character(x$ITEMNAME)
yn <- as.character(y$ITEMNAME)
xn[15:20] <- yn[1:6] <- paste0("A", 1:6)  # the anchors share their names
form <- function(f, names) matrix(c(f[[2]], f[[3]]), ncol = 2, dimnames = list(names, c("Dffclt", "Dscrmn")))
mods <- modIRT(coef = list(form(x, xn), form(y, yn)), names = c("X", "Y"),
               ltparam = FALSE, lparam = FALSE, display = FALSE)
# the link of Y to X: score() then lists the X scores with their Y true scores
eq <- direc(mods, which = c("Y", "X"), method = "mean-sigma", D = 1)
s <- score(eq, method = "TSE", D = 1, scores = 1:19, se = FALSE)
stopifnot(abs(eq$A - 1 / 1.2) < 1e-12, abs(eq$B + 0.25) < 1e-12)
P <- function(t, a, b) plogis(a * (t - b))
th <- sapply(1:19, function(S) uniroot(function(t) sum(P(t, x[[3]], x[[2]])) - S, c(-9, 9), tol = 1e-13)$root)
stopifnot(max(abs(th - s$theta)) < 1e-10,
          max(abs(sapply(th, function(t) sum(P(1.2 * t + 0.3, y[[3]], y[[2]]))) - s[[3]])) < 1e-10)
writeLines(c(sprintf("# equateIRT %s (tests/gen/analyses_equate_tse.R)", packageVersion("equateIRT")),
             sprintf("%d %.10f %.10f", s[[2]], s$theta, s[[3]])),
           "tests/data/analyses/equate_example_tse.txt")
