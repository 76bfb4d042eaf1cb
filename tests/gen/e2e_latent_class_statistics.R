# A set of 3,000 cases for the fit block of the latent class analysis, and
# poLCA's figures for it. Six binary items (coded 0/1) and two three-category
# items (coded 1-3) drawn from three classes; poLCA fits three classes (best
# of 40 starts, tolerance 1e-13).
# Writes tests/e2e/latent_class_statistics/files/lc3000.dat and
# tests/e2e/latent_class_statistics/files/polca_ref.txt ("key value" lines).
# Run from the checkout: Rscript tests/gen/e2e_latent_class_statistics.R
suppressPackageStartupMessages(library(poLCA))
set.seed(3000)
N <- 3000
eta <- c(0.45, 0.35, 0.20)
cls <- sample(1:3, N, replace = TRUE, prob = eta)
pb <- rbind(c(.85, .80, .75, .70, .80, .65),
            c(.30, .60, .20, .55, .35, .40),
            c(.10, .15, .25, .10, .20, .15))
po <- list(rbind(c(.6, .3, .1), c(.2, .5, .3), c(.1, .2, .7)),
           rbind(c(.7, .2, .1), c(.3, .4, .3), c(.2, .2, .6)))
x <- matrix(0L, N, 8)
for (j in 1:6) x[, j] <- rbinom(N, 1, pb[cls, j])
for (k in 1:2) x[, 6 + k] <- sapply(cls, function(c) sample(1:3, 1, prob = po[[k]][c, ]))
dir <- "tests/e2e/latent_class_statistics/files"
writeLines(apply(x, 1, paste, collapse = ""), file.path(dir, "lc3000.dat"))
d <- as.data.frame(x)
d[, 1:6] <- d[, 1:6] + 1  # poLCA codes categories 1, 2, ...
names(d) <- paste0("I", 1:8)
f <- as.formula(paste("cbind(", paste(names(d), collapse = ","), ") ~ 1"))
m <- poLCA(f, d, nclass = 3, nrep = 40, maxiter = 20000, tol = 1e-13, verbose = FALSE)
out <- file(file.path(dir, "polca_ref.txt"), "w")
cat("# poLCA", as.character(packageVersion("poLCA")), "(tests/gen/e2e_latent_class_statistics.R)\n", file = out)
cat(sprintf("loglik %.6f\nparams %d\ndf %d\ng2 %.6f\naic %.6f\nbic %.6f\n",
            m$llik, m$npar, m$resid.df, m$Gsq, m$aic, m$bic), file = out)
close(out)
