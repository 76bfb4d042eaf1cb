# mml_steep_ref.R: the lowest -2 log L that a descent on the program's own
# marginal likelihood reaches from each end point of the end-to-end case
# mml_steep_verdicts, and the items whose likelihood there does not fall as
# they grow steeper, found independently of the program.
#
# The data (tests/e2e/mml_steep_verdicts/files): 1000 cases of eight items
# of four categories drawn by the program's TYPE=GENERATE with slope 100 and
# thresholds -1, 0, 1 on every item (SE=4711; gr.dat replication 2 of the
# graded items, pc.dat replication 1 of the partial credit items, as SA
# saved them). Almost every case answers all items alike, so that the
# curves of the fitted items are all but steps between the grid's nodes.
#
# The likelihood: 15 nodes on -4 .. 4, weights dnorm(node) normalised to
# sum 1; graded P(Y >= k) = plogis(a x + B_k) as the listing prints a and
# B_k, a category's probability the difference, raised to the smallest
# normal double where it underflows; partial credit eta_k = k a x - B_k,
# eta_0 = 0, P_k = exp(eta_k) / sum exp(eta_m) (the listing's columns).
# From each listing's estimates optim's BFGS (numerical gradient, reltol
# 1e-13) descends; its value is the lowest point reached. The slope of item
# j runs off where -2 log L at the listing's estimates does not rise (by
# more than 1e-9 of it) as the item is made 2, 4 and 8 times as steep with
# each boundary (the graded B_k / a, a partial credit step's (B_k -
# B_(k-1)) / a) held at the node nearest it, or about its location.
#
# Run from the repository root, after the case has run (its listings in
# the case's scratch folder, here build/tests/e2e/mml_steep_verdicts):
#   Rscript tests/gen/mml_steep_ref.R build/tests/e2e/mml_steep_verdicts
# Writes tests/data/estimation/mml_steep_ref.txt: per listing its name,
# -2 log L at its estimates, the lowest -2 log L reached from them, and the
# items whose slope runs off there (0 when none).
args <- commandArgs(TRUE)
scratch <- if (length(args) >= 1) args[1] else "build/tests/e2e/mml_steep_verdicts"
files <- "tests/e2e/mml_steep_verdicts/files"
nodes <- seq(-4, 4, length.out = 15)
w <- dnorm(nodes) / sum(dnorm(nodes))
h <- nodes[2] - nodes[1]
tiny <- 2.2250738585072014e-308

likelihood <- function(set) {
  y <- do.call(rbind, lapply(strsplit(readLines(file.path(files, paste0(set, ".dat"))), ""),
                             as.integer))
  y <- sweep(y, 2, apply(y, 2, min))
  key <- apply(y, 1, paste, collapse = ""); tab <- table(key)
  Y <- do.call(rbind, lapply(strsplit(names(tab), ""), as.integer)); n <- as.numeric(tab)
  function(p) {
    P <- matrix(p, ncol = 4); L <- matrix(0, nrow(Y), 15)
    for (j in seq_len(ncol(Y))) {
      if (set == "gr") {
        s <- rbind(1, t(sapply(1:3, function(k) plogis(P[j, 4] * nodes + P[j, k]))), 0)
        pr <- s[-5, , drop = FALSE] - s[-1, , drop = FALSE]; pr[pr < tiny] <- tiny; lp <- log(pr)
      } else {
        z <- rbind(0, t(sapply(1:3, function(k) k * P[j, 4] * nodes - P[j, k])))
        lz <- z - rep(apply(z, 2, max), each = 4); lp <- lz - rep(log(colSums(exp(lz))), each = 4)
      }
      L <- L + lp[Y[, j] + 1, , drop = FALSE]
    }
    m <- apply(L, 1, max); -2 * sum(n * (m + log(exp(L - m) %*% w)))
  }
}

# Item j of P (rows B_1 B_2 B_3 a) FACTOR times as steep: about its
# location, or each boundary held at its nearest node.
steeper <- function(P, j, factor, set, own) {
  Q <- P; a <- P[j, 4]; Q[j, 4] <- factor * a
  if (!own) { Q[j, 1:3] <- factor * P[j, 1:3]; return(Q) }
  if (set == "gr") {
    # plogis(a x + B): the boundary crosses at -B / a; held there: a n + B kept.
    for (k in 1:3) {
      n <- nodes[which.min(abs(nodes + P[j, k] / a))]
      Q[j, k] <- P[j, k] + (1 - factor) * a * n
    }
  } else {
    # eta_k - eta_(k-1) = a x - (B_k - B_(k-1)): each step held at its node.
    d <- diff(c(0, P[j, 1:3])); nd <- sapply(d / a, function(c) nodes[which.min(abs(nodes - c))])
    dd <- d + (factor - 1) * a * nd
    Q[j, 1:3] <- cumsum(dd)
  }
  Q
}

out <- c("# listing  -2logL at its estimates  lowest reached from them  items whose slope runs off")
for (set in c("gr", "pc")) {
  m2 <- likelihood(set)
  for (o in c(1, 2, 3, 7)) {
    name <- sprintf("%s_%d", set, o)
    lst <- readLines(file.path(scratch, paste0(name, ".out")))
    rows <- grep(if (set == "gr") "^ +[0-9]+  ITEM[0-9]+ +GRM" else "^ +[0-9]+  ITEM[0-9]+ +GPCM",
                 lst, value = TRUE)[1:8]
    P <- t(sapply(strsplit(trimws(rows), " +"), function(s) as.numeric(s[4:7])))
    f0 <- m2(as.vector(P))
    r <- optim(as.vector(P), m2, method = "BFGS", control = list(maxit = 5000, reltol = 1e-13))
    off <- c()
    for (j in 1:8) {
      for (own in c(FALSE, TRUE)) {
        f <- sapply(c(2, 4, 8), function(k) m2(as.vector(steeper(P, j, k, set, own))))
        if (all(diff(c(f0, f)) <= 1e-9 * f0)) { off <- c(off, j); break }
      }
    }
    if (length(off) == 0) off <- 0
    out <- c(out, sprintf("%s %.3f %.3f %s", name, f0, r$value, paste(off, collapse = ",")))
    cat(tail(out, 1), "\n")
  }
}
writeLines(out, "tests/data/estimation/mml_steep_ref.txt")
