# latent_bounds_ref.R: the bounded maxima of the end-to-end case of latent
# parameters held at a bound of their range (tests/e2e/latent_bounds),
# found independently of the program, with profiles that show the
# likelihood still rising beyond the bound.
#
# Two traits that the data hold as one (r1.dat: 5000 cases, items 1-10 on
# F1 and 11-20 on F2, drawn with a correlation of 1): the likelihood of
# tests/gen/mml_corr_lib.R on the default 15 nodes, the items re-fitted at
# each correlation held (0.988, 0.995 and the working limit 0.999). A
# Rasch model of free variance on data of trait SD 0.05 (sd005.dat: 2000
# cases, 10 items): theta = sqrt(V) z on the same nodes, the intercepts
# re-fitted at each variance held (the floor 0.01, and 0.005 and 0.0025
# beyond it).
#
# Run from the repository root: Rscript tests/gen/latent_bounds_ref.R
# Writes tests/data/estimation/latent_bounds_ref.txt: one line per held
# value, "corr R M2LL" or "rasch V M2LL".

files <- "tests/e2e/latent_bounds/files"
read01 <- function(f) do.call(rbind, lapply(strsplit(readLines(f), ""), as.integer))
out <- character()

J <- 20
dim_of <- rep(1:2, each = 10)
source("tests/gen/mml_corr_lib.R")
y <- read01(file.path(files, "r1.dat"))
pat <- distinct_patterns(y)
start <- c(rep(1, J), qlogis(colMeans(y)))
for (r in c(0.988, 0.995, 0.999)) {
  fn <- function(p) m2ll(c(p, atanh(r)), pat$y, pat$f)
  gr <- function(p) m2ll_grad(c(p, atanh(r)), pat$y, pat$f)[1:(2 * J)]
  o <- optim(start, fn, gr, method = "BFGS", control = list(maxit = 5000, reltol = 1e-15))
  o <- optim(o$par, fn, gr, method = "BFGS", control = list(maxit = 5000, reltol = 1e-15))
  start <- o$par
  out <- c(out, sprintf("corr %.3f %.3f", r, o$value))
}

y <- read01(file.path(files, "sd005.dat"))
pat <- distinct_patterns(y)
w1 <- dnorm(nodes) / sum(dnorm(nodes))
rasch <- function(B, V) {
  p <- plogis(outer(sqrt(V) * nodes, B, "+"))  # nodes x items
  L <- exp(pat$y %*% t(log(p)) + (1 - pat$y) %*% t(log(1 - p))) %*% w1
  -2 * sum(pat$f * log(L))
}
for (V in c(0.01, 0.005, 0.0025)) {
  o <- optim(qlogis(colMeans(y)), function(B) rasch(B, V), method = "BFGS",
             control = list(maxit = 5000, reltol = 1e-15))
  out <- c(out, sprintf("rasch %.4f %.3f", V, o$value))
}
writeLines(out, "tests/data/estimation/latent_bounds_ref.txt")
