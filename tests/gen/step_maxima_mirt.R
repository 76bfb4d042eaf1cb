# step_maxima_mirt.R: mirt's maxima of the models of the end-to-end case
# start_verdicts whose item 1 is a step on the grid, against which the
# case judges every estimator's end point:
#   graded_a1_100  the graded items of examples/graded.dat, item 1's slope
#                  fixed at 100;
#   gpcm_a1_20     its partial credit items, item 1's slope fixed at 20.
# The likelihood has a maximum for about each interval between nodes where
# item 1's boundaries lie, so mirt (EM on the program's grid: 15 nodes on
# -4 .. 4, customTheta, the normal density normalised) starts from:
#   - item 1's boundaries where its cumulative proportions put them under
#     N(0, 1), moved together by -1, -0.5, 0, 0.5 and 1 of the nodes'
#     spacing, and each on its nearest node (mirt's own starts for the
#     other items);
#   - every end point of the case's rows for that model (each item's
#     listed a and B_k: graded P(Y >= k) = plogis(a x + B_k), mirt's
#     d_k = B_k; partial credit eta_k = k a x - B_k, mirt's d_k = -B_k),
#     where mirt stays at the program's maximum if it is one;
# and the lowest -2 log L is kept.
#
# Run from the repository root, after the case has run (its listings in
# the case's scratch folder):
#   Rscript tests/gen/step_maxima_mirt.R build/tests/e2e/start_verdicts
# Writes tests/data/estimation/step_maxima_mirt.txt.
suppressMessages(library(mirt))
args <- commandArgs(TRUE)
scratch <- if (length(args)) args[1] else "build/tests/e2e/start_verdicts"
rd <- function(f, n) {
  x <- readLines(f)
  do.call(rbind, lapply(strsplit(x, ""), function(v) as.integer(v[1:n])))
}
g <- as.data.frame(rd("examples/graded.dat", 8))
names(g) <- paste0("ITEM", 1:8)
nodes <- seq(-4, 4, length.out = 15)
h <- nodes[2] - nodes[1]
tech <- list(customTheta = matrix(nodes), NCYCLES = 5000)
# -2 log L of mirt from VALUES (a function of mirt's parameter table).
fit <- function(type, a1, values) {
  sv <- mirt(g, 1, itemtype = type, pars = "values", technical = tech)
  sv <- values(sv)
  i <- which(sv$item == "ITEM1" & sv$name == "a1")
  sv$value[i] <- a1
  sv$est[i] <- FALSE
  m <- try(mirt(g, 1, itemtype = type, pars = sv, technical = tech, TOL = 1e-8,
                verbose = FALSE), silent = TRUE)
  if (inherits(m, "try-error")) return(Inf)
  -2 * extract.mirt(m, "logLik")
}
set_d <- function(sv, item, d) {
  for (k in seq_along(d)) sv$value[sv$item == item & sv$name == paste0("d", k)] <- d[k]
  sv
}
# The first estimate table of a listing: per item its B_1 .. B_3 and a_1.
listed <- function(file) {
  x <- readLines(file)
  at <- grep("^    ITEM  NAMES     TYPE ", x)[1]
  rows <- strsplit(trimws(x[at + 1:8]), " +")
  t(sapply(rows, function(r) as.numeric(r[4:7])))
}
p <- rev(cumsum(rev(table(g[, 1])) / nrow(g)))[-1]
t0 <- qnorm(1 - p)
places <- c(lapply(c(-1, -0.5, 0, 0.5, 1) * h, function(s) t0 + s),
            list(nodes[sapply(t0, function(t) which.min(abs(nodes - t)))]))
models <- list(
  graded_a1_100 = list(type = "graded", a1 = 100, d = function(t) -100 * t, sign = 1),
  gpcm_a1_20 = list(type = "gpcm", a1 = 20, d = function(t) cumsum(-20 * t), sign = -1))
out <- character()
for (key in names(models)) {
  m <- models[[key]]
  v <- sapply(places, function(t) fit(m$type, m$a1, function(sv) set_d(sv, "ITEM1", m$d(t))))
  for (txt in list.files(scratch, "^row[0-9]+\\.txt$", full.names = TRUE)) {
    if (!startsWith(readLines(txt)[2], paste(key, "from"))) next
    est <- listed(sub("\\.txt$", ".out", txt))
    v <- c(v, fit(m$type, m$a1, function(sv) {
      for (j in 1:8) {
        sv <- set_d(sv, paste0("ITEM", j), m$sign * est[j, 1:3])
        if (j > 1) sv$value[sv$item == paste0("ITEM", j) & sv$name == "a1"] <- est[j, 4]
      }
      sv
    }))
  }
  out <- c(out, sprintf("%s %.3f", key, min(v)))
  message(key, ": ", paste(sprintf("%.3f", v), collapse = " "))
}
writeLines(out, "tests/data/estimation/step_maxima_mirt.txt")
print(out)
