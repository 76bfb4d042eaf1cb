# mml_adaptive_ref.R: the maximum of the program's marginal likelihood of a
# 2PL on two independent latent dimensions (items 1-6 on the first, 7-12 on
# the second) for the data of the end-to-end case of two correlated
# dimensions, found independently of the program; the case
# mml_adaptive fits it by EM with adaptive quadrature.
#
# The likelihood is that of mml_corr_lib.R with the correlation held at 0:
# the product grid of the default 15 nodes on -4 .. 4, weights dnorm(node)
# * spacing, probabilities capped at 1 above e = 1000 and raised to 0.001.
# The maximum is found by optim (BFGS, restarted once) from two starts, the
# better kept.
#
# Run from the repository root: Rscript tests/gen/mml_adaptive_ref.R
# Reads tests/e2e/mml_correlated/files/items.dat; writes the line
# "mml_adaptive" of tests/data/estimation/mml_ref.txt and the estimates in
# tests/data/estimation/mml_adaptive_par.txt.

J <- 12
dim_of <- rep(1:2, each = 6)
source("tests/gen/mml_corr_lib.R")

y <- do.call(rbind, lapply(strsplit(readLines("tests/e2e/mml_correlated/files/items.dat"), ""),
                           as.integer))
d <- distinct_patterns(y)
# The correlation's entry (atanh r) stays at 0.
fit <- function(start) {
  fn <- function(p) m2ll(c(p, 0), d$y, d$f)
  gr <- function(p) m2ll_grad(c(p, 0), d$y, d$f)[1:(2 * J)]
  r <- optim(start, fn, gr, method = "BFGS", control = list(maxit = 5000, reltol = 1e-15))
  optim(r$par, fn, gr, method = "BFGS", control = list(maxit = 5000, reltol = 1e-15))
}
r1 <- fit(c(rep(1, J), qlogis(colMeans(y))))
r2 <- fit(c(rep(1.5, J), qlogis(colMeans(y)) + 0.2))
r <- if (r1$value <= r2$value) r1 else r2
gmax <- max(abs(m2ll_grad(c(r$par, 0), d$y, d$f)[1:(2 * J)]))
stopifnot(gmax < 1e-3)

ref <- "tests/data/estimation/mml_ref.txt"
lines <- readLines(ref)
lines <- c(lines[!grepl("^mml_adaptive ", lines)], sprintf("mml_adaptive %.6f", r$value))
writeLines(lines, ref)
writeLines(c("# a_1..a_12, B_1..B_12 at the maximum (tests/gen/mml_adaptive_ref.R)",
             sprintf("%.6f", r$par)), "tests/data/estimation/mml_adaptive_par.txt")
cat(sprintf("mml_adaptive %.6f  (starts %.6f %.6f; largest gradient entry %.2g)\n", r$value,
            r1$value, r2$value, gmax))
print(round(r$par, 4))
