# curve_ref.R: reference figures of the latent-density curve files, from an
# independent evaluation of the Ramsay-curve density with splines::
# splineDesign: a cubic B-spline (BSP 3) with 12 coefficients on the
# uniform knot lattice over -4 .. 4, the log density its running trapezoid
# integral over 1000 grid points, the end values set to 0, normalised by the
# trapezoid rule; the trapezoid mean and standard deviation; the
# standardised grid and density; and the density at the grid points
# interpolated over the standardised grid (0 outside it and below 1e-6).
# Writes tests/data/output/curve_ref.txt: every 9th grid point (and the
# last) with X_AXIS, Y_AXIS, X_NORM, Y_NORM.
#   Rscript tests/gen/curve_ref.R
library(splines)
R <- 4
n <- 1000
K <- 12
coef <- c(2.6, 2.2, 1.5, 1.1, 0.2, 0.4, -0.3, -0.9, -1.2, -1.9, -2.4, -3.0)
h <- 2 * R / (K - 1)
# Knots t_i = -R + (i - 2) h, i = -3 .. K + 6; B_i (support t_i .. t_(i+4)) is
# column i + 4; coefficient j (j = 1 .. K) multiplies B_(j-1).
kn <- -R + ((-3):(K + 6) - 2) * h
x <- -R + (0:(n - 1)) * (2 * R / (n - 1))
B <- splineDesign(kn, x, ord = 4)
beta <- numeric(ncol(B))
beta[(1:K) + 3] <- coef
s <- as.vector(B %*% beta)
W <- c(0, cumsum(0.5 * (s[-1] + s[-n]) * diff(x)))
F <- exp(W)
F[1] <- 0
F[n] <- 0
y <- F / sum(0.5 * (F[-1] + F[-n]) * diff(x))
d <- 2 * R / (n - 1)
m <- d * (sum(x * y) - (x[1] * y[1] + x[n] * y[n]) / 2)
v <- d * (sum((x - m)^2 * y) - ((x[1] - m)^2 * y[1] + (x[n] - m)^2 * y[n]) / 2)
sd <- sqrt(v)
z <- (x - m) / sd
w <- y * sd
ya <- approx(z, w, x, yleft = 0, yright = 0)$y
ya[ya < 1e-6] <- 0
keep <- unique(c(seq(1, n, by = 9), n))
out <- data.frame(i = keep, X_AXIS = x[keep], Y_AXIS = ya[keep], X_NORM = z[keep],
                  Y_NORM = w[keep])
con <- file("tests/data/output/curve_ref.txt", "w")
writeLines(c("# curve_ref.R: BSP 3, 12 coefficients, range 4, 1000 points",
             paste("# coefficients", paste(format(coef), collapse = " ")),
             "# i X_AXIS Y_AXIS X_NORM Y_NORM"), con)
write.table(format(out, digits = 17), con, quote = FALSE, row.names = FALSE, col.names = FALSE)
close(con)
