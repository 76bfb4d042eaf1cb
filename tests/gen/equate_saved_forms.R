# Two test forms fitted apart and linked through their saved item parameter
# files (tests/e2e/equate_saved_forms): the data, and equateIRT's mean/mean
# and mean/sigma constants from the fits' printed difficulties and slopes.
#
# Forms X and Y hold 20 binary 2PL items each, slopes drawn from 0.5 to 2.5
# on each form's own scale;
# six anchor items are X's items 15-20 and Y's items 1-6 (the same items in
# that order). On one scale, form X's 1500 cases have traits N(0, 1), form
# Y's N(0.5, 1.3^2); each fit puts its form on its own cases' scale, so that
# X's on Y's is A = 1 / 1.3, B = -0.5 / 1.3 (up to sampling). Each form is fitted by the program (a 2PL of 20 items, ITER 500,
# D=7: seven decimals in the tables) with the model files of the e2e case;
# the difficulty table (b = -B/a, a) is read from each listing, and
# equateIRT's direc() gives A and B of b_Y = A b_X + B, a_Y = a_X / A over
# the anchors (coefficients in the usual parameterization: ltparam = FALSE).
#
# Run from the repository root after a build (needs the R package equateIRT):
#   Rscript tests/gen/equate_saved_forms.R build/pellam
# Writes into tests/data/analyses/:
#   saved_formx.dat, saved_formy.dat  the responses, 20 digits per case
#   saved_forms_ref.txt  lines "key value": m2ll_x, m2ll_y (the fits' -2 log
#       L), bx_j, ax_j, by_j, ay_j (j = 1..20, the printed b and a) and
#       a_mm, b_mm, a_ms, b_ms (equateIRT)
suppressMessages(library(equateIRT))
args <- commandArgs(trailingOnly = TRUE)
stopifnot(length(args) == 1)
pellam <- normalizePath(args[1])
out <- "tests/data/analyses"
case <- "tests/e2e/equate_saved_forms/files"

set.seed(131)
n <- 1500
a_anchor <- runif(6, 0.5, 2.5 / 1.3)
b_anchor <- rnorm(6, 0, 1)
ax <- c(runif(14, 0.5, 2.5), a_anchor)
bx <- c(rnorm(14, 0, 1), b_anchor)
ay <- c(a_anchor, runif(14, 0.5, 2.5) / 1.3)
by <- c(b_anchor, rnorm(14, 0, 1))
draw <- function(theta, a, b) {
  p <- plogis(sweep(outer(theta, b, "-"), 2, a, "*"))
  matrix(as.integer(runif(length(p)) < p), nrow = length(theta))
}
x <- draw(rnorm(n, 0, 1), ax, bx)
y <- draw(rnorm(n, 0.5, 1.3), ay, by)
writeLines(apply(x, 1, paste, collapse = ""), file.path(out, "saved_formx.dat"))
writeLines(apply(y, 1, paste, collapse = ""), file.path(out, "saved_formy.dat"))

# The fits and their printed difficulty tables.
work <- tempfile("saved_forms")
dir.create(work)
invisible(file.copy(file.path(out, c("saved_formx.dat", "saved_formy.dat")), work))
invisible(file.copy(file.path(case, c("fitx.txt", "fity.txt")), work))
printed <- function(form) {
  old <- setwd(work)
  on.exit(setwd(old))
  status <- system2(pellam, c(paste0("IN=fit", form, ".txt"), "LEN=8000000"), stdout = FALSE)
  stopifnot(status == 0)
  l <- readLines(paste0("fit", form, ".out"))
  m2ll <- as.numeric(sub(".*FUNCTION", "", grep("-2 LOG LIKELIHOOD FUNCTION", l, value = TRUE)[1]))
  head <- grep("TYPE +b_1 +a_1", l)[1]
  rows <- l[head + seq_len(20)]
  v <- t(sapply(regmatches(rows, gregexpr("-?[0-9]+\\.[0-9]+", rows)), as.numeric))
  list(m2ll = m2ll, b = v[, 1], a = v[, 2])
}
fx <- printed("x")
fy <- printed("y")
unlink(work, recursive = TRUE)

coef <- function(f, names) {
  m <- cbind(Dffclt = f$b, Dscrmn = f$a)
  rownames(m) <- names
  m
}
xnames <- c(paste0("X", 1:14), paste0("A", 1:6))
ynames <- c(paste0("A", 1:6), paste0("Y", 1:14))
mods <- modIRT(coef = list(x = coef(fx, xnames), y = coef(fy, ynames)),
               ltparam = FALSE, lparam = FALSE, display = FALSE)
link <- function(method) eqc(direc(mods = mods, which = c(1, 2), method = method))
mm <- link("mean-mean")
ms <- link("mean-sigma")

lines <- c(sprintf("m2ll_x %.3f", fx$m2ll), sprintf("m2ll_y %.3f", fy$m2ll),
           sprintf("bx_%d %.7f", 1:20, fx$b), sprintf("ax_%d %.7f", 1:20, fx$a),
           sprintf("by_%d %.7f", 1:20, fy$b), sprintf("ay_%d %.7f", 1:20, fy$a),
           sprintf("a_mm %.10f", mm$A), sprintf("b_mm %.10f", mm$B),
           sprintf("a_ms %.10f", ms$A), sprintf("b_ms %.10f", ms$B))
writeLines(c("# tests/gen/equate_saved_forms.R: the fits' printed b and a, equateIRT's A and B", lines),
           file.path(out, "saved_forms_ref.txt"))
