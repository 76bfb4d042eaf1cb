# Reference figures for the IRT test equating (src/analyses/subeqt_test.cpp,
# tests/e2e/equate_forms), written from the published definitions (Kolen and
# Brennan, Test Equating, Scaling, and Linking, ch. 6): the mean/mean and
# mean/sigma constants over the anchor items (population SDs), the linear
# line, and IRT true-score equating with the three-parameter logistic
# P = c + (1 - c) plogis(a (theta - b)), theta(S) the root of
# sum_j P_Xj(theta) = S in [-9, 9] (uniroot; the forms have no guessing, so
# every score from 1 up has its root, the top score the bound 9), the Y true
# score at A theta(S) + B.
# Run from the repository root:
#   Rscript tests/gen/analyses_equate_ref.R
# It writes into tests/data/analyses/:
#   equate_formx.csv, equate_formy.csv  two 12-item forms as parameter CSV
#       files; the anchors are X items 2-5 (AX2..AX5) and Y items 8, 9, 10,
#       12 (AY8.., paired in that order), whose Y values are a transform of
#       X's with noise
#   equate_ref.txt  lines "key value": the anchor statistics, the constants
#       a_mm b_mm a_ms b_ms a_li b_li, theta_S (S = 1..12) and tau_<m>_S for
#       the methods mm, ms and li with the constants in single precision
out <- "tests/data/analyses"
dir.create(out, showWarnings = FALSE, recursive = TRUE)
f32 <- function(x) as.numeric(readBin(writeBin(x, raw(), size = 4), "numeric", size = 4))

set.seed(91002)
n <- 12
bx <- round(sort(rnorm(n, 0, 1)), 8)
ax <- round(runif(n, 0.7, 1.8), 8)
by <- round(rnorm(n, 0.2, 1.1), 8)
ay <- round(runif(n, 0.6, 1.6), 8)
xa <- 2:5
ya <- c(8, 9, 10, 12)
by[ya] <- round(1.15 * bx[xa] + 0.25 + rnorm(4, 0, 0.05), 8)
ay[ya] <- round(ax[xa] / 1.15 * exp(rnorm(4, 0, 0.04)), 8)
xnames <- ifelse(seq_len(n) %in% xa, paste0("AX", seq_len(n)), paste0("X", seq_len(n)))
ynames <- ifelse(seq_len(n) %in% ya, paste0("AY", seq_len(n)), paste0("Y", seq_len(n)))
csv <- function(file, names, b, a) {
  writeLines(c("ITEMNAME,BETA(B),ALPHA", sprintf("%s,%12.8f,%12.8f", names, b, a)),
             file.path(out, file))
}
csv("equate_formx.csv", xnames, bx, ax)
csv("equate_formy.csv", ynames, by, ay)

lines <- character()
fig <- function(key, v) lines <<- c(lines, sprintf("%s %.17g", key, v))
psd <- function(x) sqrt(mean((x - mean(x))^2))
mbx <- mean(bx[xa]); mby <- mean(by[ya]); sbx <- psd(bx[xa]); sby <- psd(by[ya])
fig("mean_bx", mbx); fig("mean_by", mby); fig("sd_bx", sbx); fig("sd_by", sby)
a_mm <- mean(ax[xa]) / mean(ay[ya]); b_mm <- mby - a_mm * mbx
a_ms <- sby / sbx; b_ms <- mby - a_ms * mbx
a_li <- sby / sbx; b_li <- (sbx * mby - sby * mbx) / sbx
fig("a_mm", a_mm); fig("b_mm", b_mm); fig("a_ms", a_ms); fig("b_ms", b_ms)
fig("a_li", a_li); fig("b_li", b_li)

P <- function(theta, a, b, c = 0) c + (1 - c) * plogis(a * (theta - b))
theta <- numeric(n)
for (S in 1:n) {
  f <- function(t) sum(P(t, ax, bx)) - S
  theta[S] <- if (f(-9) >= 0) -9 else if (f(9) <= 0) 9 else
    uniroot(f, c(-9, 9), tol = 1e-13)$root
  fig(sprintf("theta_%d", S), theta[S])
}
consts <- list(mm = c(a_mm, b_mm), ms = c(a_ms, b_ms), li = c(a_li, b_li))
for (m in names(consts)) {
  A <- f32(consts[[m]][1]); B <- f32(consts[[m]][2])
  for (S in 1:n) fig(sprintf("tau_%s_%d", m, S), sum(P(A * theta[S] + B, ay, by)))
}
writeLines(lines, file.path(out, "equate_ref.txt"))
