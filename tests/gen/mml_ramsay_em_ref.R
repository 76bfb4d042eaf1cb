# mml_ramsay_em_ref.R: the lowest -2 log L that a descent on the program's
# marginal likelihood with a Ramsay-curve density reaches from the end points
# of the end-to-end case mml_ramsay_em_verdict (EM and L-BFGS-B), found
# independently of the program.
#
# The likelihood (as tests/gen/likelihood_ramsay_ref.R holds it to the
# program's own): 2PL items P_j(1 | x) = plogis(a_j x + B_j) on 15 nodes on
# -4 .. 4; the cubic curve of 7 coefficients beta over the nodes' range
# (coefficients 0, beta_1 .. beta_7, 0; the single-precision 1/6 and 2/3 of
# its basis), log E the cumulative trapezoid integral of the spline, E = 0
# at the end nodes, g = E over its trapezoid integral; node q weighs g_q
# QWGT_q 2.5066282749176025 / exp(-x_q^2 / 2), QWGT the normal density
# times the spacing normalised to sum 1, all scaled to sum 1.
# The listing prints the item parameters re-expressed for the curve's
# trapezoid mean m and SD s (a' = a s, B' = B + a m) and the coefficients
# with two decimals: they are taken back to the curve's scale (a = a' / s,
# B = B' - a m, m and s of the printed curve), and optim's BFGS (numerical
# gradient, reltol 1e-15) descends from there; its value is the lowest
# point reached (the rounding of the printed figures moves the start, not
# the point the descent reaches).
#
# Run from the repository root, after the case has run:
#   Rscript tests/gen/mml_ramsay_em_ref.R build/tests/e2e/mml_ramsay_em_verdict
# Writes tests/data/estimation/mml_ramsay_em_ref.txt: per listing ("em",
# "lb"), -2 log L of the listing and the lowest -2 log L reached from its
# estimates.
args <- commandArgs(TRUE)
scratch <- if (length(args) >= 1) args[1] else "build/tests/e2e/mml_ramsay_em_verdict"
c6 <- 0.1666666716337204; c23 <- 0.6666666865348816
n <- 15; h <- 8 / (n - 1); x <- -4 + h * (0:(n - 1))
qw <- exp(-(x * x * 0.5)) / 2.5066282749176025 * h; qw <- qw / sum(qw)
v <- qw * 2.5066282749176025 / exp(-0.5 * x * x); S <- sum(qw)
K <- 7
hk <- (max(x) - min(x)) / (K - 1)
T <- c(min(x) - hk, min(x) + (0:(K - 1)) * hk, max(x) + hk)
M <- matrix(0, n, K + 3); p <- 3
for (i in 1:n) {
  while (p < K + 2 && x[i] > T[p]) p <- p + 1
  u <- (x[i] - T[p - 1]) / hk
  M[i, p - 2] <- -u^3 / 6 + u^2 / 2 - u / 2 + c6
  M[i, p - 1] <- u^3 / 2 - u^2 + c23
  M[i, p] <- -u^3 / 2 + u^2 / 2 + u / 2 + c6
  M[i, p + 1] <- u^3 / 6
}
D <- M[, 2:(K + 1)] * 0
for (i in 2:n) D[i, ] <- D[i - 1, ] + (M[i, 2:(K + 1)] + M[i - 1, 2:(K + 1)]) / 2 * (x[i] - x[i - 1])
density <- function(beta) {
  E <- exp(drop(D %*% beta)); E[c(1, n)] <- 0
  E / sum((E[-1] + E[-n]) / 2 * diff(x))
}
weights <- function(beta) { w <- density(beta) * v; w * S / sum(w) }

y <- do.call(rbind, lapply(strsplit(readLines("tests/e2e/mml_ramsay_em_verdict/files/items.dat"), ""),
                           as.integer))
J <- ncol(y)
key <- apply(y, 1, paste, collapse = ""); tab <- table(key)
Y <- t(sapply(names(tab), function(s) as.integer(strsplit(s, "")[[1]]))); fp <- as.vector(tab)
m2ll <- function(p) {
  B <- p[1:J]; a <- p[J + 1:J]; beta <- p[2 * J + 1:K]
  z <- outer(a, x) + B
  LL <- Y %*% plogis(z, log.p = TRUE) + (1 - Y) %*% plogis(-z, log.p = TRUE)
  m <- apply(LL, 1, max)
  -2 * sum(fp * (m + log(exp(LL - m) %*% weights(beta))))
}

lines <- character()
for (m in c("em", "lb")) {
  lst <- readLines(file.path(scratch, paste0(m, ".out")))
  rows <- grep("^ +[0-9]+  ITEM[0-9]+ +2PL ", lst, value = TRUE)[1:J]
  P <- t(sapply(strsplit(trimws(rows), " +"), function(s) as.numeric(s[4:5])))
  beta <- as.numeric(strsplit(trimws(lst[grep("^ KNOTS ", lst)[1] + 1]), " +")[[1]])
  g <- density(beta)
  m1 <- sum(g * x) * h - (g[1] * x[1] + g[n] * x[n]) * h / 2
  s <- sqrt(sum((x - m1)^2 * g) * h - ((x[1] - m1)^2 * g[1] + (x[n] - m1)^2 * g[n]) * h / 2)
  a <- P[, 2] / s
  start <- c(P[, 1] - a * m1, a, beta)
  r <- optim(start, m2ll, method = "BFGS", control = list(maxit = 20000, reltol = 1e-15))
  got <- as.numeric(sub(".*FUNCTION *", "", grep("-2 LOG LIKELIHOOD FUNCTION", lst, value = TRUE)[1]))
  line <- sprintf("%s %.3f %.3f", m, got, r$value)
  cat(sprintf("start (rounded figures) %.3f; %s; coefficients reached %s\n", m2ll(start), line,
              paste(sprintf("%.2f", r$par[2 * J + 1:K]), collapse = " ")))
  lines <- c(lines, line)
}
writeLines(c("# listing  -2logL of the listing  lowest reached from its estimates", lines),
           "tests/data/estimation/mml_ramsay_em_ref.txt")
