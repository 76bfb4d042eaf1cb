# itemfit_traits_groups_mirt.R: the summed-score item fit S-X2 of 2PL runs
# with one and two traits in one and two groups (tests/e2e/
# itemfit_traits_groups), from mirt at the program's own estimates and, as a
# second independent figure, from the Lord-Wingersky recursion in base R.
#
# The data are psychotools' MathExam14W (13 items; ITEM14 the group, codes
# 1 and 2). The runs (files t1g1.txt, t1g2.txt, t2g1.txt, t2g2.txt) state
# one trait, or items 1-7 on F1 and 8-13 on F2; the two-group runs hold
# every item equal in both groups, and group 2 has its own latent mean and
# SD (the same on both traits).
#
# From the repository root, after the four runs in a copy of the case's
# files (pellam IN=t1g1.txt ... in that folder):
#   Rscript tests/gen/itemfit_traits_groups_mirt.R <that folder>
# reads each run's parameter file (per item beta and the slopes; the logit
# a theta - beta) and group 2's MEAN and STANDARD DEVIATION from its
# listing, and writes tests/e2e/itemfit_traits_groups/files/sx2_ref.txt:
#   <run> <group> <item> <S_X2 mirt> <df mirt> <S_X2 recursion> <df>
# Per group mirt fits the group's cases alone with every parameter fixed
# (the items at the run's values, the latent means at the group's mean and
# the variances at its SD squared, the traits uncorrelated), on the
# program's grid for that group: 15 nodes on mean -+ 4 SD a dimension
# (quadpts, theta_lim), whose normal weights are the program's. S_X2 is
# taken unpooled from mirt's tables (mincell = 0, return.tables): the sum
# of (O - E)^2 / E over the summed scores that hold persons, its df those
# scores less the item's two free parameters.
args <- commandArgs(trailingOnly = TRUE)
run <- args[1]
files <- "tests/e2e/itemfit_traits_groups/files"
u <- do.call(rbind, lapply(strsplit(readLines(file.path(files, "math.dat")), ""), as.integer))
resp <- u[, 1:13]
colnames(resp) <- paste0("ITEM", 1:13)
group <- u[, 14]
have_mirt <- suppressWarnings(requireNamespace("mirt", quietly = TRUE))

# Lord-Wingersky: S-X2 of every item for persons Y on grid points TH (rows,
# one column per trait) with weights W, slopes A (items x traits), intercepts D.
recursion <- function(Y, TH, W, A, D) {
  J <- ncol(Y)
  P <- plogis(TH %*% t(A) + matrix(D, nrow(TH), J, byrow = TRUE))  # points x items
  lw <- function(items) {
    f <- matrix(0, nrow(TH), length(items) + 1)
    f[, 1] <- 1
    for (k in seq_along(items)) {
      p <- P[, items[k]]
      g <- f * (1 - p)
      g[, 2:(k + 1)] <- g[, 2:(k + 1)] + f[, 1:k] * p
      f <- g
    }
    f
  }
  all <- lw(1:J)
  pi <- colSums(all * W)
  score <- rowSums(Y)
  t(sapply(1:J, function(j) {
    rest <- lw(setdiff(1:J, j))
    x2 <- 0; classes <- 0
    for (s in 1:(J - 1)) {
      n <- sum(score == s)
      if (n == 0) next
      classes <- classes + 1
      E1 <- sum(rest[, s] * P[, j] * W) / pi[s + 1]
      O1 <- mean(Y[score == s, j])
      x2 <- x2 + n * ((O1 - E1)^2 / E1 + (O1 - E1)^2 / (1 - E1))
    }
    c(x2, classes - 2)
  }))
}

out <- character()
for (cell in c("t1g1", "t1g2", "t2g1", "t2g2")) {
  D <- if (substr(cell, 2, 2) == "1") 1 else 2
  G <- as.integer(substr(cell, 4, 4))
  par <- readLines(file.path(run, paste0(cell, "par.txt")))
  items <- read.table(text = par[3 + 1:13], na.strings = "NA")
  beta <- items[, 3]
  A <- as.matrix(items[, 3 + 1:D])
  A[is.na(A)] <- 0
  lst <- readLines(file.path(run, paste0(cell, ".out")))
  moments <- cbind(as.numeric(sub(".* ", "", lst[grep("^   MEAN  ", lst)])),
                   as.numeric(sub(".* ", "", lst[grep("^   STANDARD DEVIATION  ", lst)])))
  for (g in 1:G) {
    rows <- if (G == 1) rep(TRUE, nrow(resp)) else group == g
    Y <- resp[rows, ]
    m <- if (g == 1) 0 else moments[2, 1]
    sd <- if (g == 1) 1 else moments[2, 2]
    h <- 8 / 14
    nodes <- -4 + (0:14) * h
    q <- exp(-nodes^2 / 2); q <- q / sum(q)
    grid <- as.matrix(expand.grid(rep(list(1:15), D)))
    TH <- matrix(m + sd * nodes[grid], ncol = D)
    W <- apply(matrix(q[grid], ncol = D), 1, prod)
    lwr <- recursion(Y, TH, W, A, -beta)
    mx <- rep(NA, 13); mdf <- rep(NA, 13)
    if (have_mirt) {
      suppressMessages(library(mirt))
      model <- if (D == 1) mirt.model("F1 = 1-13") else mirt.model("F1 = 1-7\nF2 = 8-13")
      sv <- mirt(Y, model, itemtype = "2PL", pars = "values")
      for (j in 1:13) {
        for (d in 1:D)
          sv$value[sv$item == colnames(Y)[j] & sv$name == paste0("a", d)] <- A[j, d]
        sv$value[sv$item == colnames(Y)[j] & sv$name == "d"] <- -beta[j]
      }
      for (d in 1:D) {
        sv$value[sv$name == paste0("MEAN_", d)] <- m
        sv$value[sv$name == paste0("COV_", d, d)] <- sd^2
      }
      sv$est <- FALSE
      mod <- mirt(Y, model, itemtype = "2PL", pars = sv, TOL = NaN, verbose = FALSE)
      tabs <- itemfit(mod, fit_stats = "S_X2", mincell = 0, return.tables = TRUE,
                      quadpts = 15, theta_lim = c(m - 4 * sd, m + 4 * sd))
      for (j in 1:13) {
        O <- as.matrix(tabs$O.org[[j]]); E <- as.matrix(tabs$E.org[[j]])
        keep <- rowSums(O) > 0 & is.finite(rowSums(E))
        mx[j] <- sum((O[keep, ] - E[keep, ])^2 / E[keep, ])
        mdf[j] <- sum(keep) - 2
      }
    }
    for (j in 1:13)
      out <- c(out, sprintf("%s %d %d %.6f %s %.6f %d", cell, g, j, mx[j],
                            ifelse(is.na(mdf[j]), "NA", as.character(mdf[j])),
                            lwr[j, 1], as.integer(lwr[j, 2])))
  }
}
writeLines(c("# run group item S_X2(mirt) df(mirt) S_X2(recursion) df (tests/gen/itemfit_traits_groups_mirt.R)",
             out), file.path(files, "sx2_ref.txt"))
