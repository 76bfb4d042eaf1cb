# mml_corr_weak_ref.R: simulated data of the end-to-end case of two
# correlated latent dimensions that four items each tell little about
# (true r = 0.8), and the maximum of the program's marginal likelihood for
# it (tests/gen/mml_corr_lib.R), found independently of the program by optim
# (BFGS with the analytic gradient, restarted once) from three starts, the
# best kept.
#
# Run from the repository root: Rscript tests/gen/mml_corr_weak_ref.R
# Writes tests/e2e/mml_correlated_weak/files/items.dat, the line
# "mml_corr_weak" of tests/data/estimation/mml_ref.txt and the estimates in
# tests/data/estimation/mml_corr_weak_par.txt.

J <- 8
dim_of <- rep(1:2, each = 4)
source("tests/gen/mml_corr_lib.R")

set.seed(20261221)
N <- 1500
a <- runif(J, 0.6, 1.2); B <- runif(J, -1, 1); rho <- 0.8
z1 <- rnorm(N); z2 <- rho * z1 + sqrt(1 - rho^2) * rnorm(N)
theta <- cbind(z1, z2)
y <- sapply(1:J, function(j) as.integer(runif(N) < plogis(a[j] * theta[, dim_of[j]] + B[j])))
writeLines(apply(y, 1, paste, collapse = ""), "tests/e2e/mml_correlated_weak/files/items.dat")
pat <- distinct_patterns(y)
rs <- lapply(list(c(rep(1, J), qlogis(colMeans(y)), atanh(0.3)),
                  c(rep(1.5, J), qlogis(colMeans(y)), atanh(0.8)),
                  c(rep(0.7, J), qlogis(colMeans(y)), atanh(0.95))),
             function(s) maximise(s, pat$y, pat$f))
r <- rs[[which.min(sapply(rs, function(x) x$value))]]
par <- c(r$par[1:(2 * J)], tanh(r$par[2 * J + 1]))

ref <- "tests/data/estimation/mml_ref.txt"
lines <- readLines(ref)
lines <- c(lines[!grepl("^mml_corr_weak ", lines)], sprintf("mml_corr_weak %.6f", r$value))
writeLines(lines, ref)
writeLines(c("# a_1..a_8, B_1..B_8, r at the maximum (tests/gen/mml_corr_weak_ref.R)",
             sprintf("%.6f", par)), "tests/data/estimation/mml_corr_weak_par.txt")
cat(sprintf("mml_corr_weak %.6f  (starts %s), max |gradient| %.2e\n", r$value,
            paste(sprintf("%.6f", sapply(rs, function(x) x$value)), collapse = " "),
            max(abs(m2ll_grad(r$par, pat$y, pat$f)))))
print(round(par, 4))
