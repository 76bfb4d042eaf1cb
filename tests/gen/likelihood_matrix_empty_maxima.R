# The supremum of the likelihood of each likelihood_matrix cell with a
# declared category that no case gives (tests/e2e/likelihood_matrix,
# maxima.tsv), by a maximisation of its own on the stated model's
# -2 log L of matrix.R (the docs' formulas on the program's grid). Where the
# empty category lies at an end (any family), or in the middle of a nominal
# item, its probability falls to 0 as the intercepts that carry it run off,
# and the limit is the model of the item without that category: the cell's
# data with the item coded without it, which is the cell of four categories
# (gr_1_g1, gr_1_g2, gp_1_g1, nr_1_g1, rs_1_g1). A partial credit item's
# middle category leaves the categories above it their scores: its own
# intercept B_2 is held at +Inf in the stated model. A graded middle
# category is held at the bound of its range: the later threshold 0.01
# below the one before it. R's BFGS with numerical gradients from starts of
# its own (slopes 1, intercepts 0 or, for graded items, the logits of the
# cumulative proportions, nominal category slopes 0.5 k), a second run from
# its end. The program plays no part: its runs are not read.
# Run from the repository root:
#   Rscript tests/gen/likelihood_matrix_empty_maxima.R
# It adds (or replaces) the cells' lines of tests/e2e/likelihood_matrix/maxima.tsv.
dir <- "tests/e2e/likelihood_matrix"
work <- tempfile("maxima")
dir.create(work)
invisible(file.copy(c("tests/data/MCEM/twofactor.dat", "examples/multilevel.dat", "examples/lsat6.dat"), work))
here <- getwd()
setwd(work)
matrix_mode <- "lib"
source(file.path(here, dir, "matrix.R"))
write_data()
# cell -> the cell whose model is maximised, and its hold ("" none, "inf":
# item 6's B2 at +Inf, "gap": item 6's B3 0.01 below its B2)
plan <- list(
  gr_1_g1 = c("gr_1_decl5", "gr_1_decl5_opt2", "gr_1_decl5_opt3", "gr_1_decl5_opt7", "gr_1_decl5_low"),
  gr_1_g2 = "gr_1_g2_decl5",
  gp_1_g1 = c("gp_1_decl5", "gp_1_decl5_low"),
  nr_1_g1 = c("nr_1_decl5", "nr_1_decl5_low", "nr_1_decl5_mid"),
  rs_1_g1 = c("rs_1_decl5", "rs_1_decl5_opt7"),
  gp_1_decl5_mid = c("gp_1_decl5_mid", "gp_1_decl5_mid_opt3"),
  gr_1_decl5_mid = "gr_1_decl5_mid")
hold <- c(gp_1_decl5_mid = "inf", gr_1_decl5_mid = "gap")
maximum <- function(nm) {
  c <- cells[[nm]]
  J <<- c$J
  dat <- read_set(c$data)
  s <- apply_constraints(slots_of(c), c)
  h <- if (nm %in% names(hold)) hold[[nm]] else ""
  i6 <- function(p) which(s$g == 1 & s$j == 6 & s$p == p)
  if (h == "inf") { s$fixed[i6("B2")] <- TRUE; s$value[i6("B2")] <- Inf }
  tied <- if (h == "gap") s$cls[i6("B3")] else integer()
  cl <- setdiff(unique(s$cls[!s$fixed]), tied)
  ln <- latent_names(c)
  sv <- s$value
  for (i in which(!s$fixed)) {
    fam <- fam_of(c, s$j[i]); k <- as.integer(substring(s$p[i], 2))
    sv[i] <- switch(substr(s$p[i], 1, 1), A = 1, S = if (fam == "NR") 0.5 * k else 0,
      B = if (fam == "GR") {
        y <- dat$y[dat$g == s$g[i] | c$G == 1, s$j[i]]
        1.7 * qlogis(min(max(mean(y >= k), 0.01), 0.99)) - 0.05 * k
      } else 0, 0)
  }
  for (k in cl) sv[s$cls == k] <- sv[s$cls == k][1]
  put <- function(x) {
    sv2 <- sv
    for (q in seq_along(cl)) sv2[s$cls == cl[q]] <- x[q]
    if (length(tied)) sv2[s$cls == tied] <- sv2[i6("B2")] - 0.01
    sv2
  }
  x0 <- c(sapply(cl, function(k) sv[s$cls == k][1]), if (length(ln)) c(0, 0))
  f <- function(x) {
    lv <- numeric()
    if (length(ln)) lv <- c(mean2 = x[length(cl) + 1], sd2 = exp(x[length(cl) + 2]))
    m2ll(c, s, put(x), lv, dat)
  }
  o <- optim(x0, f, method = "BFGS", control = list(maxit = 3000, reltol = 1e-12))
  o <- optim(o$par, f, method = "BFGS", control = list(maxit = 3000, reltol = 1e-14, ndeps = rep(1e-5, length(x0))))
  g <- sapply(seq_along(o$par), function(q) {
    e <- 1e-4; p <- o$par; m <- o$par; p[q] <- p[q] + e; m[q] <- m[q] - e; (f(p) - f(m)) / (2 * e) })
  list(value = o$value, gradient = max(abs(g)))
}
res <- parallel::mclapply(names(plan), maximum, mc.cores = 2)
rows <- character()
for (q in seq_along(plan)) {
  cat(sprintf("%s %.4f %.2e\n", names(plan)[q], res[[q]]$value, res[[q]]$gradient))
  rows <- c(rows, sprintf("%s\t%.4f\t%.1e", plan[[q]], res[[q]]$value, res[[q]]$gradient))
}
setwd(here)
f <- file.path(dir, "maxima.tsv")
old <- readLines(f)
head <- "# tests/gen/likelihood_matrix_empty_maxima.R: the supremum of each cell with a category no case gives"
keep <- old[!(sub("\t.*", "", old) %in% unlist(plan)) & old != head]
writeLines(c(keep, head, rows), f)
