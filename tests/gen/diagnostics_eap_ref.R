# Reference EAP estimates and posterior SDs (src/diagnostics/apabili_test.cpp)
# by plain quadrature in base R. Run from the repository root:
#   Rscript tests/gen/diagnostics_eap_ref.R
# It writes tests/data/diagnostics/eap_ref.txt, lines
#   eap  fixture  pattern  trait  theta  sd
# Grid: 15 nodes on -4..4, weights dnorm-shaped times the spacing (the
# program's default grid; the EAP is a ratio, so their sum does not
# matter); the model's probabilities, each category's computed directly
# (raised to the smallest normal double only where one underflows); the nodes of
# group g moved to sd_g x + mean_g. Fixtures (items and patterns below, the
# same in the test):
#   2pl     one group, five items a = 0.8..1.6, b = -1..1
#   graded  two groups (mean 0 and 0.5, SD 1 and 1.3), three items with
#           four categories, the group 2 rows with intercepts of their own
#   2d      one group, two traits, four items
out <- "tests/data/diagnostics"
dir.create(out, showWarnings = FALSE, recursive = TRUE)
f17 <- function(x) formatC(x, digits = 17, format = "g")
h <- 8 / 14
x <- -4 + h * (0:14)
w <- exp(-x^2 / 2) / 2.5066282749176025 * h
fl <- function(p) pmax(p, .Machine$double.xmin)
lines <- character()
eap1 <- function(nodes, like) {
  L <- sum(like)
  m <- sum(nodes * like) / L
  c(m, sqrt(sum((nodes - m)^2 * like) / L))
}

# 2PL.
a <- c(0.8, 1.0, 1.2, 1.4, 1.6); b <- c(-1, -0.5, 0, 0.5, 1)
pats <- rbind(c(1, 1, 0, 1, 0), c(0, 0, 0, 1, 0), c(1, 1, 1, 1, 1), c(NA, 1, 0, NA, 1))
for (p in 1:nrow(pats)) {
  like <- w
  for (j in 1:5) if (!is.na(pats[p, j])) {
    z <- a[j] * x - b[j]
    like <- like * fl(if (pats[p, j] == 1) plogis(z) else plogis(-z))
  }
  e <- eap1(x, like)
  lines <- c(lines, paste("eap 2pl", p, 1, f17(e[1]), f17(e[2])))
}

# Graded: F_k = 1 / (1 + exp(z - b_k)), P_c = F_(c+1) - F_c, F_0 = 0, F_K = 1.
ga <- c(1.0, 1.3, 0.8)
gb <- list(rbind(c(-1, 0, 1), c(-0.5, 0.2, 1.2), c(-1.5, -0.3, 0.6)),
           rbind(c(-0.8, 0.1, 1.1), c(-0.4, 0.3, 1.0), c(-1.2, -0.2, 0.7)))
mu <- c(0, 0.5); sg <- c(1, 1.3)
gp <- rbind(c(0, 1, 2), c(3, 3, 2), c(1, NA, 0), c(0, 1, 2), c(3, 3, 2), c(2, 2, NA))
for (p in 1:nrow(gp)) {
  g <- if (p <= 3) 1 else 2
  t <- sg[g] * x + mu[g]
  like <- w
  for (j in 1:3) if (!is.na(gp[p, j])) {
    F <- cbind(0, sapply(1:3, function(k) 1 / (1 + exp(ga[j] * t - gb[[g]][j, k]))), 1)
    like <- like * fl(F[, gp[p, j] + 2] - F[, gp[p, j] + 1])
  }
  e <- eap1(t, like)
  lines <- c(lines, paste("eap graded", p, 1, f17(e[1]), f17(e[2])))
}

# Two traits: z = a1 t1 + a2 t2 - b; the second trait varies fastest.
a1 <- c(1.0, 0.4, 1.2, 0.0); a2 <- c(0.2, 1.1, 0.7, 0.9); db <- c(-0.3, 0.2, 0.5, -0.6)
t1 <- rep(x, each = 15); t2 <- rep(x, times = 15)
w2 <- rep(w, each = 15) * rep(w, times = 15)
dp <- rbind(c(1, 0, 1, 1), c(0, 1, NA, 0), c(1, 1, 1, 0))
for (p in 1:nrow(dp)) {
  like <- w2
  for (j in 1:4) if (!is.na(dp[p, j])) {
    z <- a1[j] * t1 + a2[j] * t2 - db[j]
    like <- like * fl(if (dp[p, j] == 1) plogis(z) else plogis(-z))
  }
  e1 <- eap1(t1, like); e2 <- eap1(t2, like)
  lines <- c(lines, paste("eap 2d", p, 1, f17(e1[1]), f17(e1[2])),
             paste("eap 2d", p, 2, f17(e2[1]), f17(e2[2])))
}
writeLines(lines, file.path(out, "eap_ref.txt"))
