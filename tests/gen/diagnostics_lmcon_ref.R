# diagnostics_lmcon_ref.R: reference figures of the Lagrange-multiplier DIF
# table (a DIF section without TEST) for src/diagnostics and the lm_dif
# end-to-end case. Two groups of 500 cases, eight 2PL items, group 2's trait
# N(0.3, 1.1^2), item 5's slope 1.6 in group 1 and 0.6 in group 2. Writes
#   tests/e2e/lm_dif/files/items.dat: eight responses and the group (9F1.0)
#   tests/data/diagnostics/lmcon_ref.txt:
#     line 1: items J, patterns of group 1, patterns of group 2
#     then one line per pattern (group 1's first): responses, frequency
#     then the estimates: a1..aJ, b1..bJ (common), group 2's mean and SD
#     then one line per step: item, cumulative chi-square, increment
#     then one line per item: the score test of its group-2 slope alone and
#       mirt's likelihood-ratio test of the same (DIF, scheme "drop")
# The fitted model is the program's two-group likelihood with every item
# parameter equal across groups: P(1 | theta) = 1/(1 + exp(-(a theta - b))),
# 1 when exp(a theta - b) exceeds 1000, every probability at least 0.001,
# 15 nodes on -4..4 with the normal density (2.5066282749176025) times the
# spacing as weights, group 2's nodes mean + sd * node. Maximum by optim.
# The score test releases group 2's slope of item j as a + d_j: with s_p the
# score of pattern p in (a, b, mean, sd, d) at d = 0 (numDeriv's Richardson
# Jacobian of log L_p), g = sum f_p s_p and C = sum f_p s_p s_p', the
# efficient score u = g_d - C_dt C_tt^-1 g_t and V = C_dd - C_dt C_tt^-1 C_td;
# the steps enter the slope of largest increment (u_i - V_iS V_SS^-1 u_S)^2 /
# (V_ii - V_iS V_SS^-1 V_Si) after the set S entered before, the cumulative
# statistic u_S' V_SS^-1 u_S. The last slope has no information left (the
# group's mean and SD free) and does not enter.
library(numDeriv)
library(mirt)
set.seed(20261218)
J <- 8; n <- 500
a <- c(1.0, 1.2, 0.8, 1.1, 1.6, 0.9, 1.3, 1.0); a2 <- replace(a, 5, 0.6)
diff <- c(-1.4, -1.0, -0.6, -0.3, 0.2, 0.5, 0.9, 1.4)
sim <- function(aa, mu, sd) {
  theta <- rnorm(n, mu, sd)
  sapply(1:J, function(j) as.integer(runif(n) < 1 / (1 + exp(-aa[j] * (theta - diff[j])))))
}
y1 <- sim(a, 0, 1); y2 <- sim(a2, 0.3, 1.1)
writeLines(c(apply(cbind(y1, 1), 1, paste, collapse = ""), apply(cbind(y2, 2), 1, paste, collapse = "")),
           "tests/e2e/lm_dif/files/items.dat")
patterns <- function(y) {
  tab <- table(apply(y, 1, paste, collapse = ""))
  list(pat = t(sapply(names(tab), function(s) as.integer(strsplit(s, "")[[1]]))),
       freq = as.integer(tab))
}
g1 <- patterns(y1); g2 <- patterns(y2)
h <- 8 / 14
node <- -4 + (0:14) * h
w <- exp(-node^2 / 2) / 2.5066282749176025 * h
# log L_p of every pattern of group G for slopes AA, intercepts BB on NODES.
row_ll <- function(aa, bb, g, nodes) {
  z <- outer(aa, nodes) - bb
  P1 <- ifelse(exp(z) > 1000, 1, 1 / (1 + exp(-z)))
  P1 <- pmax(P1, 0.001); P0 <- pmax(1 - P1, 0.001)
  drop(log(exp(g$pat %*% log(P1) + (1 - g$pat) %*% log(P0)) %*% w))
}
# z = (a, b, mean, sd, d): the released model.
rows_ll <- function(z) {
  aa <- z[1:J]; bb <- z[J + 1:J]; mu <- z[2 * J + 1]; sd <- z[2 * J + 2]; d <- z[2 * J + 2 + 1:J]
  c(row_ll(aa, bb, g1, node), row_ll(aa + d, bb, g2, mu + sd * node))
}
freq <- c(g1$freq, g2$freq)
nt <- 2 * J + 2
negll <- function(x) -sum(freq * rows_ll(c(x, rep(0, J))))
x0 <- c(rep(1, J), diff, 0, 1)
fit <- optim(x0, negll, method = "BFGS", control = list(reltol = 1e-15, maxit = 5000))
fit <- optim(fit$par, negll, method = "Nelder-Mead", control = list(reltol = 1e-16, maxit = 20000))
fit <- optim(fit$par, negll, method = "BFGS", control = list(reltol = 1e-16, maxit = 5000))
x <- fit$par
z <- c(x, rep(0, J))
S <- jacobian(rows_ll, z)
g <- colSums(freq * S)
C <- crossprod(S * sqrt(freq))
it <- 1:nt; id <- nt + 1:J
Ci <- solve(C[it, it])
u <- drop(g[id] - C[id, it] %*% Ci %*% g[it])
V <- C[id, id] - C[id, it] %*% Ci %*% C[it, id]
single <- u^2 / diag(V)
entered <- integer(0); steps <- character(0)
repeat {
  best <- -Inf; at <- 0
  for (i in setdiff(1:J, entered)) {
    T <- entered
    num <- u[i] - if (length(T)) V[i, T] %*% solve(V[T, T], u[T]) else 0
    den <- V[i, i] - if (length(T)) V[i, T] %*% solve(V[T, T], V[T, i]) else 0
    if (den <= 1e-6 * V[i, i]) next
    if (num^2 / den >= best) { best <- drop(num^2 / den); at <- i }
  }
  if (at == 0) break
  entered <- c(entered, at)
  stat <- drop(t(u[entered]) %*% solve(V[entered, entered, drop = FALSE], u[entered]))
  steps <- c(steps, sprintf("%d %.10f %.10f", at, stat, best))
}
stopifnot(length(entered) == J - 1)
# mirt: the same constrained model, then each item's slope released.
d <- as.data.frame(rbind(y1, y2)); colnames(d) <- paste0("ITEM", 1:J)
grp <- rep(c("1", "2"), each = n)
m0 <- multipleGroup(d, 1, group = grp, invariance = c(colnames(d), "free_means", "free_var"),
                    verbose = FALSE, TOL = 1e-6)
lr <- DIF(m0, which.par = "a1", scheme = "drop", verbose = FALSE)$X2
writeLines(c(sprintf("%d %d %d", J, nrow(g1$pat), nrow(g2$pat)),
             apply(cbind(g1$pat, g1$freq), 1, paste, collapse = " "),
             apply(cbind(g2$pat, g2$freq), 1, paste, collapse = " "),
             paste(sprintf("%.15g", x), collapse = " "), steps,
             sprintf("%.10f %.6f", single, lr)),
           "tests/data/diagnostics/lmcon_ref.txt")
cat("-2 log L", 2 * fit$value, "\n"); print(steps); print(cbind(single, lr))
