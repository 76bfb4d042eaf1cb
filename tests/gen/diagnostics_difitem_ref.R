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
#     then one line per item, each item linked on all other items:
#       LOC1 SE1 LOC2 SE2 ADJ1 ADJ2 DIF SIB
#     then one line per item, linked on the anchors 1, 3, 4 and 6:
#       ADJ2 DIF SIB
#     then group 2's mean and SD on group 1's scale by the anchors
#     then one line per item: the Mantel-Haenszel chi-square and Lord's
#       chi-square (difR, 2PL, no purification) and mirt's likelihood-ratio
#       test of the item's intercept (DIF, scheme "drop", from the model
#       with every item parameter equal and group 2's mean and variance free)
# The model is the program's two-group likelihood: P(1 | theta) = 1/(1 +
# exp(-(a theta - b))), every probability at least 0.001, 15 nodes on -4..4
# with the normal density (2.5066282749176025) times the spacing as weights,
# group 2's nodes sd * node (its mean fixed at 0, the intercepts free in each
# group, the slopes common). Maximum by optim (BFGS, then Nelder-Mead from
# there), Hessian of -log L by numDeriv::hessian. LOC = b/a. Group 2 is
# linked to group 1 by theta_1 = A theta_2 + K over the link items: A the
# ratio of their mean slopes (1 here, the slopes being common), K = mean
# LOC1 - A mean LOC2; ADJ2 = A LOC2 + K, DIF = |ADJ2 - LOC1|. Without
# anchors each item's link takes all other items. Standard errors of LOC and
# of ADJ2 - LOC1 by the delta method (numDeriv::jacobian of the figures,
# times the inverse Hessian); SIB = DIF over the latter.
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
Sigma <- solve(H)
# LOC1, LOC2, then ADJ2 - LOC1 of every item for the link items LINK(k).
figures <- function(x, link) {
  aa <- x[1:J]; loc1 <- x[J + 1:J] / aa; loc2 <- x[2 * J + 1:J] / aa
  d <- sapply(1:J, function(k) {
    L <- link(k); A <- mean(aa[L]) / mean(aa[L]); K <- mean(loc1[L]) - A * mean(loc2[L])
    A * loc2[k] + K - loc1[k]
  })
  c(loc1, loc2, d)
}
others <- function(k) setdiff(1:J, k)
anchors <- function(k) c(1, 3, 4, 6)
report <- function(link) {
  f <- figures(x, link)
  Jm <- jacobian(function(z) figures(z, link), x)
  se <- sqrt(diag(Jm %*% Sigma %*% t(Jm)))
  list(loc1 = f[1:J], loc2 = f[J + 1:J], se1 = se[1:J], se2 = se[J + 1:J], d = f[2 * J + 1:J],
       sed = se[2 * J + 1:J])
}
r <- report(others)
rows <- sprintf("%.10f %.10f %.10f %.10f %.10f %.10f %.10f %.10f", r$loc1, r$se1, r$loc2, r$se2,
                r$loc1, r$loc1 + r$d, abs(r$d), abs(r$d) / r$sed)
ra <- report(anchors)
arows <- sprintf("%.10f %.10f %.10f", ra$loc1 + ra$d, abs(ra$d), abs(ra$d) / ra$sed)
L <- anchors(0); K <- mean(r$loc1[L]) - mean(r$loc2[L])
link <- sprintf("%.10f %.10f", K, x[3 * J + 1])
# Independent DIF tests on the same data.
library(difR)
library(mirt)
dat <- as.data.frame(rbind(y1, y2)); colnames(dat) <- paste0("ITEM", 1:J)
grp <- rep(c(0, 1), each = n)
mh <- difMH(dat, grp, focal.name = 1, correct = FALSE)$MH
lord <- difLord(dat, grp, focal.name = 1, model = "2PL")$LordChi
m0 <- multipleGroup(dat, 1, group = as.character(grp),
                    invariance = c(colnames(dat), "free_means", "free_var"), verbose = FALSE, TOL = 1e-6)
lr <- DIF(m0, which.par = "d", scheme = "drop", verbose = FALSE)$X2
peers <- sprintf("%.6f %.6f %.6f", mh, lord, lr)
writeLines(c(sprintf("%d %d %d", J, nrow(g1$pat), nrow(g2$pat)),
             apply(cbind(g1$pat, g1$freq), 1, paste, collapse = " "),
             apply(cbind(g2$pat, g2$freq), 1, paste, collapse = " "),
             paste(sprintf("%.15g", x), collapse = " "), rows, arows, link, peers),
           "tests/data/diagnostics/difitem_ref.txt")
eta <- outer(x[1:J], c(node, x[3 * J + 1] * node)) - c(x[J + 1:J], x[2 * J + 1:J])
cat("-log L", fit$value, " max |eta|", max(abs(eta)), "\n")
print(cbind(dif = abs(r$d), sib = abs(r$d) / r$sed, sib2 = (r$d / r$sed)^2, mh, lord, lr))
print(cbind(adif = abs(ra$d), asib = abs(ra$d) / ra$sed))
