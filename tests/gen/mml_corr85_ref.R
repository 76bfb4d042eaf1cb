# mml_corr85_ref.R: simulated data of the end-to-end case of two highly
# correlated latent dimensions (15 and 17 items, true r = 0.85), and the
# maximum of the program's marginal likelihood for it, found independently
# of the program.
#
# Items 1-15 load on the first dimension, 16-32 on the second; the
# likelihood is that of mml_corr_ref.R, evaluated through the per-dimension
# factors of the patterns (tests/gen/mml_corr_lib.R).
# The maximum is found by optim (BFGS with the analytic gradient of the item
# parameters and a central difference of the weights in atanh r, restarted
# once) from three starts, the best kept.
#
# Run from the repository root: Rscript tests/gen/mml_corr85_ref.R
# Writes tests/e2e/mml_correlated_high/files/items.dat, the line "mml_corr85"
# of tests/data/estimation/mml_ref.txt and the estimates in
# tests/data/estimation/mml_corr85_par.txt.

J <- 32
dim_of <- c(rep(1, 15), rep(2, 17))
source("tests/gen/mml_corr_lib.R")

set.seed(20261218)
N <- 1500
a <- runif(J, 0.9, 1.8); B <- runif(J, -1.2, 1.2); rho <- 0.85
z1 <- rnorm(N); z2 <- rho * z1 + sqrt(1 - rho^2) * rnorm(N)
theta <- cbind(z1, z2)
y <- sapply(1:J, function(j) as.integer(runif(N) < plogis(a[j] * theta[, dim_of[j]] + B[j])))
writeLines(apply(y, 1, paste, collapse = ""), "tests/e2e/mml_correlated_high/files/items.dat")
pat <- distinct_patterns(y)
yp <- pat$y
fp <- pat$f
# The analytic gradient against central differences at a trial point.
p0 <- c(rep(1.2, J), qlogis(colMeans(y)), atanh(0.6))
num <- sapply(c(1, J + 2, 2 * J + 1), function(i) {
  e <- replace(numeric(2 * J + 1), i, 1e-5)
  (m2ll(p0 + e, yp, fp) - m2ll(p0 - e, yp, fp)) / 2e-5
})
cat("gradient check:", num, "|", m2ll_grad(p0, yp, fp)[c(1, J + 2, 2 * J + 1)], "\n")
rs <- lapply(list(c(rep(1, J), qlogis(colMeans(y)), atanh(0.3)),
                  c(rep(1.5, J), qlogis(colMeans(y)), atanh(0.8)),
                  c(rep(0.7, J), qlogis(colMeans(y)), atanh(0.95))),
             function(s) maximise(s, yp, fp))
r <- rs[[which.min(sapply(rs, function(x) x$value))]]
par <- c(r$par[1:(2 * J)], tanh(r$par[2 * J + 1]))

ref <- "tests/data/estimation/mml_ref.txt"
lines <- readLines(ref)
lines <- c(lines[!grepl("^mml_corr85 ", lines)], sprintf("mml_corr85 %.6f", r$value))
writeLines(lines, ref)
writeLines(c("# a_1..a_32, B_1..B_32, r at the maximum (tests/gen/mml_corr85_ref.R)",
             sprintf("%.6f", par)), "tests/data/estimation/mml_corr85_par.txt")
cat(sprintf("mml_corr85 %.6f  (starts %s), max |gradient| %.2e\n", r$value,
            paste(sprintf("%.6f", sapply(rs, function(x) x$value)), collapse = " "),
            max(abs(m2ll_grad(r$par, yp, fp)))))
print(round(par, 4))
