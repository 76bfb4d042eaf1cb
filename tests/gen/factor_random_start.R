# factor_random_start.R: reference figures for the rotation criteria and the
# gradient-projection searches from one fixed start, by GPArotation.
#
# Run from the repository root:
#   Rscript tests/gen/factor_random_start.R > tests/data/factor/random_start_ref.txt
#
# Output: one record per line, "<case>.<item> <nrow> <ncol> <values by
# columns>", 17 significant digits.
#   crit.L, crit.H, crit.W  loadings (one zero loading, one zero row), a
#       target and 0/1 weights; crit.<name>_f and crit.<name>_Gq for geomin,
#       bifactor, pst (W, H), target (H) and bconcave (written here:
#       f = sum(1 - exp(-r)), r = sqrt(l^2 + 0.01), Gq = l exp(-r)/r)
#   one.A   four principal-component loadings of Harman74.cor (24 x 4)
#   one.T0  a fixed orthogonal start; one.H, one.W the target and weights
#   <m>.L, <m>.Phi, <m>.f, <m>.it  GPFoblq(A, Tmat, method, eps = 1e-5,
#       maxit = 500) with Tmat = T0 (the identity for bo): ob_bc bconcave,
#       ob_ge geomin, ob_bo bifactor, ob_pst pst, ob_tg target; it is the
#       last iteration + 1. or_bf: GPForth(A, Tmat = T0) with bifactor / 4.
#   qrandm.Q  qr.Q(qr(X)) of the first 3 x 3 normals by Box-Muller from the
#       program's generator seeded with 123456789 (recurrence as in
#       fmrg_ref.py, exact in doubles)

suppressPackageStartupMessages(library(GPArotation))
emit <- function(case, item, m) {
  m <- as.matrix(m)
  cat(paste0(case, ".", item), nrow(m), ncol(m),
      formatC(as.vector(m), digits = 17, format = "g"), "\n")
}
vgQ.bconcave <- function(L) {
  r <- sqrt(L^2 + 0.01)
  e <- exp(-r)
  list(f = sum(1 - e), Gq = L * e / r, Method = "bconcave")
}
vgQ.bq4 <- function(L) {
  v <- GPArotation:::vgQ.bifactor(L)
  list(f = v$f / 4, Gq = v$Gq / 4, Method = "bifactor/4")
}

# Criteria.
L <- matrix(c(0.8, 0.7, 0.0, 0.2, 0.0, 0.5,
              0.3, -0.4, 0.6, 0.1, 0.0, 0.45,
              -0.2, 0.1, 0.5, 0.7, 0.0, -0.35), 6, 3)
H <- round(L * 2) / 2
W <- matrix(c(1, 1, 0, 1, 1, 0, 0, 1, 1, 1, 0, 1, 1, 0, 1, 1, 1, 0), 6, 3)
emit("crit", "L", L); emit("crit", "H", H); emit("crit", "W", W)
put <- function(name, v) { emit("crit", paste0(name, "_f"), v$f); emit("crit", paste0(name, "_Gq"), v$Gq) }
put("geomin", GPArotation:::vgQ.geomin(L, delta = 0.01))
put("bifactor", GPArotation:::vgQ.bifactor(L))
put("pst", GPArotation:::vgQ.pst(L, W, H))
put("target", GPArotation:::vgQ.target(L, H))
put("bconcave", vgQ.bconcave(L))

# One start.
e <- eigen(Harman74.cor$cov, symmetric = TRUE)
A <- e$vectors[, 1:4] %*% diag(sqrt(e$values[1:4]))
T0 <- qr.Q(qr(matrix(c(0.9, 0.2, -0.3, 0.1, 0.4, 1.1, 0.2, -0.5,
                       -0.2, 0.3, 0.8, 0.6, 0.5, -0.1, 0.2, 1.2), 4, 4)))
Hs <- GPFoblq(A, Tmat = T0, method = "geomin", eps = 1e-5, maxit = 500)$loadings
Wt <- 1 * (abs(Hs) >= 0.3)
Ht <- Hs * Wt
emit("one", "A", A); emit("one", "T0", T0); emit("one", "H", Ht); emit("one", "W", Wt)
ob <- function(name, Tm, method, args = NULL) {
  r <- GPFoblq(A, Tmat = Tm, method = method, eps = 1e-5, maxit = 500, methodArgs = args)
  v <- do.call(paste0("vgQ.", method), append(list(r$loadings), args), envir = asNamespace("GPArotation"))
  emit(name, "L", r$loadings); emit(name, "Phi", r$Phi)
  emit(name, "f", v$f); emit(name, "it", nrow(r$Table))
}
ob("ob_bc", T0, "bconcave")
ob("ob_ge", T0, "geomin", list(delta = 0.01))
ob("ob_bo", diag(4), "bifactor")
ob("ob_pst", T0, "pst", list(W = Wt, Target = Ht))
ob("ob_tg", T0, "target", list(Target = Ht))
r <- GPForth(A, Tmat = T0, method = "bq4", eps = 1e-5, maxit = 500)
emit("or_bf", "L", r$loadings); emit("or_bf", "f", vgQ.bq4(r$loadings)$f)
emit("or_bf", "it", nrow(r$Table))

# The first random start.
m <- 2147483647
ring <- numeric(102); ring[1] <- 123456789
for (i in 2:102) ring[i] <- (16807 * ring[i - 1]) %% m
u <- numeric(10); p <- 1
for (k in 1:10) {
  prev <- if (p == 1) ring[102] else ring[p - 1]
  ring[p] <- (46329 * ring[p] + prev) %% m
  u[k] <- ring[p] / 2147483647 + 2.328306437622898e-10
  p <- p %% 102 + 1
}
x <- numeric(9)
for (k in seq(1, 9, 2)) {
  r <- sqrt(-2 * log(u[k])); t <- 6.283185307179586 * u[k + 1]
  x[k] <- r * cos(t); if (k < 9) x[k + 1] <- r * sin(t)
}
emit("qrandm", "Q", qr.Q(qr(matrix(x, 3, 3))))
