# person_fit_mirt.R: the person and item mean squares of 2PL runs scored by
# EAP, MAP and ML against mirt (Debian r-cran-mirt, or CRAN) and against
# their definitions, for tests/e2e/person_fit_mirt and the figures that
# docs/outputs.md quotes. Data: examples/mcmi.dat (mokken's mcmi, its first
# 12 items, 1208 cases).
#
# From the repository root, after running the case's three model files
# (tests/e2e/person_fit_mirt/files/eap.txt, map.txt, ml.txt) each in a folder
# of its own beside a copy of examples/mcmi.dat:
#   Rscript tests/gen/person_fit_mirt.R <folder of eap.txt's run> <map's> <ml's>
# Each run leaves par.txt (SAVE TYPE=TEXT: per item beta and a of the logit
# a theta - beta, five decimals) and SCORE2KDF.TMP (the scores as doubles).
# Writes tests/data/diagnostics/person_fit_mirt.txt, one line per distinct
# response pattern and method:
#   METHOD PATTERN INFIT OUTFIT PLAIN_INFIT PLAIN_OUTFIT MIRT_INFIT MIRT_OUTFIT GUARD FLOOR
# INFIT and OUTFIT by the definitions of docs/outputs.md at the run's score
# theta and parameters, with u the response and P = plogis(a theta - beta):
#   outfit = mean over the items of (u - P)^2 / W, infit = sum (u - P)^2 / sum W,
#   W = P (1 - P) by EAP; by ML and MAP W = P* (1 - P*), P* = P held within
#   0.001 .. 0.999 (the guard; u - P keeps P as it is). PLAIN_* take
#   W = P (1 - P) whatever the method.
# MIRT_* are personfit() at the same theta and parameters. GUARD is 1 where
# some P lies outside 0.001 .. 0.999, FLOOR 1 where some P (1 - P) lies below
# sqrt(1e-5), the variance personfit() raises to that value (its
# W[W^2 < 1e-05] <- sqrt(1e-05)).
# And per item ("item METHOD j OUTFIT INFIT MIRT_OUTFIT MIRT_INFIT"): the
# item mean squares over the cases by the same definitions (the listing's
# ITEM OUTFIT of ML and MAP, the OUTFIT and INFIT lines of EAP), and mirt's
# itemfit(fit_stats = "infit") at the same scores; and per item ("groups j
# Q1 BOCK MCKINLEY MIRT_X2 MIRT_X2_MEDIAN MIRT_G2") the interval fits of the
# ML run by the ten groups docs/outputs.md defines, beside mirt's itemfit
# X2 (mean), X2 with group.fun = median and G2 at the same scores, whose
# groups differ (see the page).
suppressMessages(library(mirt))
args <- commandArgs(trailingOnly = TRUE)
stopifnot(length(args) == 3)
names(args) <- c("EAP", "MAP", "ML")
X <- do.call(rbind, lapply(strsplit(readLines("examples/mcmi.dat"), ""), as.integer))
J <- ncol(X)
N <- nrow(X)
colnames(X) <- paste0("ITEM", 1:J)
key <- apply(X, 1, paste, collapse = "")
f <- function(v) sprintf("%.6f", v)
out <- c(sprintf("# mirt %s, tests/gen/person_fit_mirt.R", packageVersion("mirt")))

model_at <- function(beta, a) {
  sv <- mirt(X, 1, itemtype = "2PL", pars = "values")
  for (j in 1:J) {
    sv$value[sv$item == colnames(X)[j] & sv$name == "a1"] <- a[j]
    sv$value[sv$item == colnames(X)[j] & sv$name == "d"] <- -beta[j]
  }
  sv$est <- FALSE
  mirt(X, 1, itemtype = "2PL", pars = sv, verbose = FALSE)
}

# The ten groups of the listing's interval fits: the cases in ascending
# score, ties in ascending order of their response patterns (item 1 first,
# a pattern's cases together), groups 1 to 9 of N %/% 10 cases, group 10
# the rest; Q1 and McKinley at each group's mean score, Bock at the score
# of the group's case n - m %/% 2.
interval_fits <- function(theta, beta, a) {
  ord <- order(theta, key)
  m <- N %/% 10
  g <- c(rep(1:9, each = m), rep(10, N - 9 * m))
  sapply(1:J, function(j) {
    s <- c(q1 = 0, bock = 0, mck = 0)
    for (k in 1:10) {
      cases <- ord[g == k]
      n <- length(cases)
      O <- c(mean(X[cases, j] == 0), mean(X[cases, j] == 1))
      E1 <- plogis(a[j] * mean(theta[cases]) - beta[j])
      Eb <- plogis(a[j] * theta[cases[n - m %/% 2]] - beta[j])
      E <- c(1 - E1, E1)
      B <- c(1 - Eb, Eb)
      s["q1"] <- s["q1"] + sum(n * (O - E)^2 / E)
      s["bock"] <- s["bock"] + sum(n * (O - B)^2 / B)
      s["mck"] <- s["mck"] + 2 * sum(ifelse(O > 0, n * O * log(O / E), 0))
    }
    s
  })
}

for (method in names(args)) {
  run <- args[[method]]
  par <- readLines(file.path(run, "par.txt"))
  items <- read.table(text = par[3 + seq_len(J)])
  beta <- items[, 3]
  a <- items[, 4]
  sc <- readBin(file.path(run, "SCORE2KDF.TMP"), "double", n = 5 * N, endian = "little")
  theta <- matrix(sc, ncol = 5, byrow = TRUE)[, 3]
  P <- plogis(outer(theta, a) - matrix(beta, N, J, byrow = TRUE))
  Pw <- if (method == "EAP") P else pmin(pmax(P, 0.001), 0.999)
  W <- Pw * (1 - Pw)
  r2 <- (X - P)^2
  outfit <- rowMeans(r2 / W)
  infit <- rowSums(r2) / rowSums(W)
  W0 <- P * (1 - P)
  plain_outfit <- rowMeans(r2 / W0)
  plain_infit <- rowSums(r2) / rowSums(W0)
  mod <- model_at(beta, a)
  pf <- personfit(mod, Theta = matrix(theta))
  it <- itemfit(mod, fit_stats = "infit", Theta = matrix(theta))
  guard <- rowSums(P < 0.001 | P > 0.999) > 0
  floor <- rowSums(P * (1 - P) < sqrt(1e-5)) > 0
  first <- !duplicated(key)
  for (i in which(first)[order(key[first])])
    out <- c(out, paste(method, key[i], f(infit[i]), f(outfit[i]), f(plain_infit[i]),
                        f(plain_outfit[i]), f(pf$infit[i]), f(pf$outfit[i]),
                        as.integer(guard[i]), as.integer(floor[i])))
  iout <- colMeans(r2 / W)
  iin <- colSums(r2) / colSums(W)
  for (j in 1:J)
    out <- c(out, paste("item", method, j, f(iout[j]), f(iin[j]), f(it$outfit[j]), f(it$infit[j])))
  if (method == "ML") {
    s <- interval_fits(theta, beta, a)
    x2 <- itemfit(mod, fit_stats = c("X2", "G2"), Theta = matrix(theta))
    x2m <- itemfit(mod, fit_stats = "X2", Theta = matrix(theta), group.fun = median)
    for (j in 1:J)
      out <- c(out, paste("groups", j, f(s["q1", j]), f(s["bock", j]), f(s["mck", j]),
                          f(x2$X2[j]), f(x2m$X2[j]), f(x2$G2[j])))
  }
}
writeLines(out, "tests/data/diagnostics/person_fit_mirt.txt")
