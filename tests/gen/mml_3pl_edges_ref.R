# mml_3pl_edges_ref.R: the independent figures of the end-to-end case
# mml_3pl_edges (3PL data at the edges of the asymptote's range), from the
# listings of a run of the case.
#   mirt  mirt 1.41's 3PL on the program's grid (15 nodes on -4 .. 4,
#         customTheta) with every lower asymptote within [0, 0.99], the
#         estimators' range: -2 log L of sets c0 and ceil;
#   chigh from each end point (the listing's estimates, D=5), -2 log L
#         there; how far it falls beyond the guard: the lowest -2 log L
#         with item 5's asymptote a quarter, half and three quarters of the
#         way from 0.99 to 1, the item's intercept and slope re-fitted by
#         optim (Nelder-Mead, then BFGS), below that at the end point
#         (positive: the likelihood still rises beyond the guard); where the
#         listing's reason names a slope that runs off, the change of -2 log
#         L with that item twice as steep (steeper_rise, else "-"); and
#         how far R's maximisation from the end point (L-BFGS-B, every
#         lower asymptote within [0, 0.99]) lowers it;
#   ceil  from L-BFGS-B's end point, -2 log L there and its change with the
#         item its reason names twice as steep (steeper_rise: about its
#         location or a grid node, the least): not positive where the slope
#         runs off.
# The program's likelihood: P = c + (1 - c) plogis(a theta + B), normal
# weights on the 15 nodes summing to 1, each probability at least the
# smallest normal double.
# Run from the repository root, after the case has run:
#   Rscript tests/gen/mml_3pl_edges_ref.R build/tests/e2e/mml_3pl_edges
# Writes tests/data/estimation/mml_3pl_edges_ref.txt.
suppressMessages(library(mirt))
args <- commandArgs(TRUE)
scratch <- if (length(args) >= 1) args[1] else "build/tests/e2e/mml_3pl_edges"
nodes <- seq(-4, 4, length.out = 15)
w <- dnorm(nodes); w <- w / sum(w)
data_of <- function(set) {
  cnt <- read.table(file.path("tests/e2e/mml_3pl_edges/files", paste0(set, ".cnt")),
                    colClasses = c("integer", "character"))
  list(Y = do.call(rbind, lapply(strsplit(cnt[[2]], ""), as.integer)), n = cnt[[1]])
}
m2ll <- function(d, p) {
  J <- ncol(d$Y); cc <- p[1:J]; B <- p[J + 1:J]; a <- p[2 * J + 1:J]
  ll <- matrix(0, nrow(d$Y), 15)
  for (q in 1:15) {
    P <- cc + (1 - cc) * plogis(a * nodes[q] + B)
    P <- pmax(P, 2.2250738585072014e-308); Q <- pmax(1 - P, 2.2250738585072014e-308)
    ll[, q] <- d$Y %*% log(P) + (1 - d$Y) %*% log(Q) + log(w[q])
  }
  mx <- apply(ll, 1, max); -2 * sum(d$n * (mx + log(rowSums(exp(ll - mx)))))
}
# The change of -2 log L with item j twice as steep, the least over the
# pivots its curve keeps: its location, or a grid node (on a grid an item
# that is all but a step matters only at the node it passes, and growing
# steeper about that node changes nothing there).
steeper_rise <- function(d, p0, j) {
  J <- ncol(d$Y); a <- p0[2 * J + j]; B <- p0[J + j]
  F0 <- m2ll(d, p0)
  min(sapply(c(-B / a, nodes), function(t) {
    p <- p0; p[2 * J + j] <- 2 * a; p[J + j] <- B - a * t; m2ll(d, p) - F0 }))
}
# The estimates of a listing written with D=5: c, B and a of each item from
# the first table, whose figures may run together where one fills its
# column (five decimals each); where B does not fit its column, from the
# second table's b (B = -a b).
estimates <- function(file, J) {
  lst <- readLines(file)
  rows <- grep("^ +[0-9]+  ITEM[0-9]+ +3PL ", lst, value = TRUE)
  figures <- function(r) as.numeric(regmatches(r, gregexpr("-?[0-9]+\\.[0-9]{5}", r))[[1]])
  P <- t(sapply(1:J, function(j) {
    f <- figures(rows[j])
    if (length(f) == 4) return(f[1:3])
    g <- figures(rows[J + j])
    c(g[1], -g[3] * g[2], g[3])
  }))
  c(P[, 1], P[, 2], P[, 3])
}
lines <- character()
for (set in c("c0", "ceil")) {
  d <- data_of(set)
  y <- d$Y[rep(seq_len(nrow(d$Y)), d$n), ]; colnames(y) <- paste0("I", seq_len(ncol(y)))
  sv <- mirt(y, 1, itemtype = "3PL", pars = "values", technical = list(customTheta = matrix(nodes)))
  sv$ubound[sv$name == "g"] <- 0.99
  fit <- mirt(y, 1, itemtype = "3PL", pars = sv, TOL = 1e-10, verbose = FALSE,
              technical = list(customTheta = matrix(nodes), NCYCLES = 100000))
  lines <- c(lines, sprintf("%s mirt %.3f", set, -2 * logLik(fit)))
}
d <- data_of("chigh"); J <- ncol(d$Y)
for (o in c(1, 2, 3, 7)) {
  m <- sprintf("chigh_%d", o)
  p0 <- estimates(file.path(scratch, paste0(m, ".out")), J)
  F0 <- m2ll(d, p0)
  q <- c(p0[J + 5], p0[2 * J + 5]); lowest <- Inf
  for (c5 in 0.99 + c(0.25, 0.5, 0.75) * 0.01) {
    f <- function(v) { p <- p0; p[5] <- c5; p[J + 5] <- v[1]; p[2 * J + 5] <- v[2]; m2ll(d, p) }
    r <- optim(q, f, control = list(maxit = 5000, reltol = 1e-14))
    r <- optim(r$par, f, method = "BFGS", control = list(maxit = 5000, reltol = 1e-15))
    q <- r$par; lowest <- min(lowest, r$value)
  }
  lst <- readLines(file.path(scratch, paste0(m, ".out")))
  reason <- grep("SOLVER STOPPED", lst, value = TRUE)
  rise <- "-"
  if (length(reason) && grepl("THE SLOPE OF ITEM [0-9]+ RUNS OFF", reason[1])) {
    j <- as.integer(sub(".*THE SLOPE OF ITEM ([0-9]+) RUNS OFF.*", "\\1", reason[1]))
    rise <- sprintf("%.6f", steeper_rise(d, p0, j))
  }
  r <- optim(p0, function(p) m2ll(d, p), method = "L-BFGS-B",
             lower = c(rep(0, J), rep(-Inf, 2 * J)), upper = c(rep(0.99, J), rep(Inf, 2 * J)),
             control = list(factr = 1e2, pgtol = 0, maxit = 2000))
  lines <- c(lines, sprintf("chigh %s %.3f %.4f %s %.4f", m, F0, F0 - lowest, rise, F0 - r$value))
}
d <- data_of("ceil"); J <- ncol(d$Y)
lst <- readLines(file.path(scratch, "ceil_1.out"))
j <- as.integer(sub(".*THE SLOPE OF ITEM ([0-9]+) RUNS OFF.*", "\\1", grep("SOLVER STOPPED", lst, value = TRUE)[1]))
p0 <- estimates(file.path(scratch, "ceil_1.out"), J)
F0 <- m2ll(d, p0)
lines <- c(lines, sprintf("ceil ceil_1 %.3f %.6f", F0, steeper_rise(d, p0, j)))
writeLines(c("# set  run (mirt: mirt's maximum)  -2 log L  (chigh: fall beyond the guard, rise with the item named steeper, fall by R's maximisation; ceil: rise with the item steeper)",
             lines), "tests/data/estimation/mml_3pl_edges_ref.txt")
