# mml_two_groups_mirt.R: the maximum of the program's two-group marginal
# likelihood for the sets of the end-to-end case mml_two_groups_clean, found
# by mirt: 2PL items held equal in both groups, group 1 standard normal,
# group 2's mean and SD free.
#
# The program integrates group g on the nodes SD_g * n + mean_g with the
# weights of the standard grid (15 nodes n on -4 .. 4, the normal density
# normalised to sum 1). mirt's multipleGroup keeps the nodes where they are
# and reweights them by the group's density instead, a different rule on
# so coarse a grid (on the first set its maximum lies 2.95 lower, with SD
# 1.196 in place of 1.208). So the program's own likelihood is written for
# mirt as one group of 2J items: group 1's cases answer items 1..J (the
# others missing), group 2's cases items J+1..2J, which are mirt custom
# items P(1 | n) = logistic(a (s n + mu) + d). mirt's constraints make item
# J+j's a and d those of item j, and mu and s one pair for all group-2
# items; customTheta holds the program's nodes, whose prior mirt normalises
# as the program does. This script then computes the likelihood itself at
# mirt's estimates (the same -2 log L) and its gradient by central
# differences (about zero), so that the stored figures are the maximum and
# not mirt's stopping point.
#
# The sets are drawn again by tests/gen/two_group_set.awk with the case's
# seeds. Run from the repository root:
#   Rscript tests/gen/mml_two_groups_mirt.R
# Writes tests/data/estimation/mml_two_groups_mirt.txt: set, -2 log L,
# group 2's mean and SD.
suppressMessages(library(mirt))
sets <- list(list(name = "big", seed = 31, N = 5000, J = 30, mu = 0.5, sd = 1.2),
             list(name = "narrow", seed = 32, N = 1000, J = 15, mu = -0.8, sd = 0.7))
nodes <- seq(-4, 4, length.out = 15)
w <- dnorm(nodes) / sum(dnorm(nodes))

shifted <- createItem("shifted", par = c(a = 1, d = 0, mu = 0, s = 1), est = rep(TRUE, 4),
                      P = function(par, Theta, ncat) {
                        p <- plogis(par[1] * (par[4] * Theta[, 1] + par[3]) + par[2])
                        cbind(1 - p, p)
                      }, lbound = c(-Inf, -Inf, -Inf, 0.05))

# -2 log L of the program: par = a_1..a_J, B_1..B_J, mean, SD of group 2.
m2ll <- function(par, X, g) {
  J <- ncol(X)
  a <- par[1:J]; B <- par[J + 1:J]
  total <- 0
  for (k in 1:2) {
    x <- if (k == 1) nodes else par[2 * J + 2] * nodes + par[2 * J + 1]
    y <- X[g == k, , drop = FALSE]
    logL <- matrix(0, nrow(y), length(x))
    for (j in 1:J) {
      p <- plogis(a[j] * x + B[j])
      logL <- logL + outer(y[, j], log(p)) + outer(1 - y[, j], log(1 - p))
    }
    m <- apply(logL, 1, max)
    total <- total - 2 * sum(m + log(exp(logL - m) %*% w))
  }
  total
}

out <- c(sprintf("# mirt %s, tests/gen/mml_two_groups_mirt.R: set, -2 log L, group 2's mean, SD",
                 packageVersion("mirt")))
for (s in sets) {
  cmd <- sprintf("awk -v seed=%d -v N=%d -v J=%d -v MU=%g -v SD=%g -f tests/gen/two_group_set.awk",
                 s$seed, s$N, s$J, s$mu, s$sd)
  D <- t(sapply(strsplit(system(cmd, intern = TRUE), ""), as.integer))
  J <- s$J
  g <- D[, J + 1]; X <- D[, 1:J]
  Y <- matrix(NA_integer_, nrow(X), 2 * J)
  Y[g == 1, 1:J] <- X[g == 1, ]
  Y[g == 2, J + 1:J] <- X[g == 2, ]
  colnames(Y) <- c(paste0("G1I", 1:J), paste0("G2I", 1:J))
  types <- c(rep("2PL", J), rep("shifted", J))
  sv <- mirt(Y, 1, itemtype = types, customItems = list(shifted = shifted), pars = "values",
             technical = list(customTheta = matrix(nodes)))
  num <- function(item, name) sv$parnum[sv$item == item & sv$name == name]
  cons <- c(lapply(1:J, function(j) c(num(paste0("G1I", j), "a1"), num(paste0("G2I", j), "a"))),
            lapply(1:J, function(j) c(num(paste0("G1I", j), "d"), num(paste0("G2I", j), "d"))),
            list(sv$parnum[sv$name == "mu"], sv$parnum[sv$name == "s"]))
  m <- mirt(Y, 1, itemtype = types, customItems = list(shifted = shifted), constrain = cons,
            verbose = FALSE, TOL = 1e-8,
            technical = list(customTheta = matrix(nodes), NCYCLES = 20000))
  cf <- coef(m)
  par <- c(sapply(1:J, function(j) cf[[j]][1, "a1"]), sapply(1:J, function(j) cf[[j]][1, "d"]),
           cf[[J + 1]][1, "mu"], cf[[J + 1]][1, "s"])
  f <- m2ll(par, X, g)
  stopifnot(abs(f + 2 * extract.mirt(m, "logLik")) < 1e-4)
  h <- 1e-4
  grad <- sapply(seq_along(par), function(i) {
    e <- replace(numeric(length(par)), i, h)
    (m2ll(par + e, X, g) - m2ll(par - e, X, g)) / (2 * h)
  })
  cat(sprintf("%s: -2 log L %.4f, mean %.5f, SD %.5f, largest gradient entry %.2g\n",
              s$name, f, par[2 * J + 1], par[2 * J + 2], max(abs(grad))))
  stopifnot(max(abs(grad)) < 0.05)
  out <- c(out, sprintf("%s %.3f %.4f %.4f", s$name, f, par[2 * J + 1], par[2 * J + 2]))
}
writeLines(out, "tests/data/estimation/mml_two_groups_mirt.txt")
