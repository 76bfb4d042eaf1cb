# diagnostics_difitem_ref.R: reference figures of the item DIF table (TEST=SI)
# for src/diagnostics and the item_dif end-to-end case. Two groups of 500
# cases, six 2PL items, group 2's trait shifted by 0.5, items 2 and 5 with
# DIF. Writes
#   tests/e2e/item_dif/files/items.dat: six responses and the group (7F1.0)
#   tests/data/diagnostics/difitem_ref.txt:
#     line 1: items, patterns of group 1, patterns of group 2
#     then one line per pattern (group 1's first): responses, frequency
#     then the estimates: a1..a6 (common), b1..b6 of group 1, b1..b6 of
#       group 2, the SD of group 2
#     then one line per item: LOC1 SE1 LOC2 SE2 ADJ1 ADJ2 DIF SIB
# The model is the program's two-group likelihood: P(1 | theta) = 1/(1 +
# exp(-(a theta - b))), every probability at least 0.001, 15 nodes on -4..4
# with the normal density (2.5066282749176025) times the spacing as weights,
# group 2's nodes sd * node (its mean fixed at 0, the intercepts free in each
# group, the slopes common). Maximum by optim (BFGS, then Nelder-Mead from
# there), Hessian of -log L by numDeriv::hessian, SE of an intercept the root
# of its diagonal entry of the inverse; LOC = b/a, ADJ2 = LOC2/sd.
library(numDeriv)
set.seed(20261216)
J <- 6; n <- 500
a <- c(0.8, 1.0, 0.7, 1.1, 0.9, 0.6); b <- c(-0.6, -0.2, 0.0, 0.3, 0.5, 0.7)
sim <- function(mu, dif) {
  theta <- rnorm(n, mu)
  sapply(1:J, function(j) as.integer(runif(n) < 1 / (1 + exp(-(a[j] * theta - b[j] - dif[j])))))
}
y1 <- sim(0, rep(0, J)); y2 <- sim(0.5, c(0, 0.6, 0, 0, -0.5, 0))
writeLines(c(apply(cbind(y1, 1), 1, paste, collapse = ""), apply(cbind(y2, 2), 1, paste, collapse = "")),
           "tests/e2e/item_dif/files/items.dat")
patterns <- function(y) {
  tab <- table(apply(y, 1, paste, collapse = ""))
  list(pat = t(sapply(names(tab), function(s) as.integer(strsplit(s, "")[[1]]))),
       freq = as.integer(tab))
}
g1 <- patterns(y1); g2 <- patterns(y2)
h <- 8 / 14
node <- -4 + (0:14) * h
w <- exp(-node^2 / 2) / 2.5066282749176025 * h
group_ll <- function(aa, bb, g, nodes) {
  P <- 1 / (1 + exp(-(outer(aa, nodes) - bb)))
  f <- exp(g$pat %*% log(pmax(P, 0.001)) + (1 - g$pat) %*% log(pmax(1 - P, 0.001)))
  sum(g$freq * log(f %*% w))
}
negll <- function(x) {
  aa <- x[1:J]; b1 <- x[J + 1:J]; b2 <- x[2 * J + 1:J]; sd <- x[3 * J + 1]
  -(group_ll(aa, b1, g1, node) + group_ll(aa, b2, g2, sd * node))
}
x0 <- c(rep(1, J), rep(0, 2 * J), 1)
fit <- optim(x0, negll, method = "BFGS", control = list(reltol = 1e-14, maxit = 5000))
fit <- optim(fit$par, negll, method = "Nelder-Mead", control = list(reltol = 1e-16, maxit = 20000))
fit <- optim(fit$par, negll, method = "BFGS", control = list(reltol = 1e-16, maxit = 5000))
x <- fit$par
H <- hessian(negll, x, method.args = list(d = 0.01, r = 6))
se <- sqrt(diag(solve(H)))
aa <- x[1:J]; sd <- x[3 * J + 1]
loc1 <- x[J + 1:J] / aa; loc2 <- x[2 * J + 1:J] / aa
se1 <- se[J + 1:J]; se2 <- se[2 * J + 1:J]
adj2 <- loc2 / sd
rows <- sprintf("%.10f %.10f %.10f %.10f %.10f %.10f %.10f %.10f", loc1, se1, loc2, se2, loc1, adj2,
                abs(adj2 - loc1), abs(loc2 - loc1) / sqrt(se1^2 + se2^2))
writeLines(c(sprintf("%d %d %d", J, nrow(g1$pat), nrow(g2$pat)),
             apply(cbind(g1$pat, g1$freq), 1, paste, collapse = " "),
             apply(cbind(g2$pat, g2$freq), 1, paste, collapse = " "),
             paste(sprintf("%.15g", x), collapse = " "), rows),
           "tests/data/diagnostics/difitem_ref.txt")
eta <- outer(aa, c(node, sd * node)) - c(x[J + 1:J], x[2 * J + 1:J])
cat("-log L", fit$value, " max |eta|", max(abs(eta)), "\n")
