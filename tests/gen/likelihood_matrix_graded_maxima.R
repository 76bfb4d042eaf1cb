# The maxima of the likelihood_matrix cells whose graded items have
# intercepts fixed or made equal among free ones (tests/e2e/likelihood_matrix,
# maxima.tsv), by a maximisation of its own: the stated model's -2 log L of
# matrix.R (the docs' formulas on the program's grid) over the free classes
# and the later group's mean and log SD, by R's BFGS with numerical
# gradients, from starts of its own (slopes 1; each item's intercepts the
# logits of its cumulative proportions, free ones moved off fixed ones and
# others' so that they fall), a second run from its end. The program plays
# no part: its runs are not read.
# Run from the repository root:
#   Rscript tests/gen/likelihood_matrix_graded_maxima.R
# It writes tests/e2e/likelihood_matrix/maxima.tsv (cell, -2 log L at the
# maximum, the largest gradient entry there).
dir <- "tests/e2e/likelihood_matrix"
work <- tempfile("maxima")
dir.create(work)
invisible(file.copy(c("tests/data/MCEM/twofactor.dat", "examples/multilevel.dat", "examples/lsat6.dat"), work))
here <- getwd()
setwd(work)
matrix_mode <- "lib"
source(file.path(here, dir, "matrix.R"))
write_data()
wanted <- c("gr_1_eqfix", "gr_1_fix3", "gr_1_fix23_sqp", "gr_1_fix2_em", "gr_1_fix3_uncmin",
            "gr_1_eqitem", "gr_1_g2_fix3", "gr_1_g2_fix2")
rows <- character()
for (nm in wanted) {
  c <- cells[[nm]]
  J <- c$J
  dat <- read_set(c$data)
  s <- apply_constraints(slots_of(c), c)
  cl <- unique(s$cls[!s$fixed])
  ln <- latent_names(c)
  sv <- s$value
  # starts: slopes 1, intercepts from the cumulative proportions
  for (i in which(!s$fixed)) {
    if (startsWith(s$p[i], "A")) sv[i] <- 1
    if (startsWith(s$p[i], "B")) {
      k <- as.integer(substring(s$p[i], 2))
      y <- dat$y[dat$g == s$g[i] | c$G == 1, s$j[i]]
      sv[i] <- 1.7 * qlogis(mean(y >= k))
    }
  }
  for (k in cl) sv[s$cls == k] <- sv[s$cls == k][1]
  # free intercepts fall: off the fixed ones and those shared with other items
  for (g in seq_len(c$G)) for (j in 1:J) {
    i <- sapply(1:(K - 1), function(k) which(s$g == g & s$j == j & s$p == paste0("B", k)))
    held <- s$fixed[i] | sapply(i, function(x) sum(s$cls == s$cls[x] & !(s$g == g & s$j == j)) > 0)
    B <- sv[i]
    for (k in which(!held)) {
      up <- which(held & seq_along(B) < k); dn <- which(held & seq_along(B) > k)
      if (length(up) && length(dn)) {
        a <- max(up); b <- min(dn)
        B[k] <- B[a] + (B[b] - B[a]) * (k - a) / (b - a)
      } else if (length(up)) B[k] <- min(B[k], B[max(up)] - 0.3 * (k - max(up)))
      else if (length(dn)) B[k] <- max(B[k], B[min(dn)] + 0.3 * (min(dn) - k))
    }
    sv[i] <- B
  }
  x0 <- c(sapply(cl, function(k) sv[s$cls == k][1]), if (length(ln)) c(0, 0))
  f <- function(x) {
    sv2 <- sv
    for (q in seq_along(cl)) sv2[s$cls == cl[q]] <- x[q]
    lv <- numeric()
    if (length(ln)) lv <- c(mean2 = x[length(cl) + 1], sd2 = exp(x[length(cl) + 2]))
    m2ll(c, s, sv2, lv, dat)
  }
  o <- optim(x0, f, method = "BFGS", control = list(maxit = 2000, reltol = 1e-12))
  o <- optim(o$par, f, method = "BFGS", control = list(maxit = 2000, reltol = 1e-14, ndeps = rep(1e-5, length(x0))))
  g <- sapply(seq_along(o$par), function(q) {
    h <- 1e-4; p <- o$par; m <- o$par; p[q] <- p[q] + h; m[q] <- m[q] - h; (f(p) - f(m)) / (2 * h) })
  cat(sprintf("%s %.4f %.2e\n", nm, o$value, max(abs(g))))
  rows <- c(rows, sprintf("%s\t%.4f\t%.1e", nm, o$value, max(abs(g))))
}
setwd(here)
writeLines(c("# tests/gen/likelihood_matrix_graded_maxima.R: the maximum of each cell's stated model",
             "cell\tm2ll\tgradient", rows), file.path(dir, "maxima.tsv"))
