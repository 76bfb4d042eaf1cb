# factor_orthsim.R: reference figures for the orthosim ascent from fixed
# starts, written out in R (solve, determinant, svd) step by step.
#
# Run from the repository root:
#   Rscript tests/gen/factor_orthsim.R > tests/data/factor/orthsim_ref.txt
#
# Output: one record per line, "<case>.<item> <nrow> <ncol> <values by
# columns>", 17 significant digits.
#   os.A         four principal-component loadings of Harman74.cor (24 x 4)
#   os.T1, os.T2 two fixed orthogonal starts
#   s1.*, s2.*   the ascent from T1 with both carried values 0, then from T2
#                with the values the first start left: f (the criterion of
#                the last iteration), lp (the iteration at which the loop
#                ended, 51 when all 50 ran), T (the final rotation), B = A T

emit <- function(case, item, m) {
  m <- as.matrix(m)
  cat(paste0(case, ".", item), nrow(m), ncol(m),
      formatC(as.vector(m), digits = 17, format = "g"), "\n")
}
stop_change <- 9.999999747378752e-05  # 1E-4 in single precision
state <- list(f = 0, d = 0)
ascent <- function(A, T) {
  lp <- 51
  for (it in 1:50) {
    B <- A %*% T
    K <- B^2
    P <- crossprod(K)
    dg <- diag(P)
    s <- sum(log(dg[dg > 0]))
    f <- as.numeric(determinant(P)$modulus) - s
    D <- (K %*% solve(P)) * B
    T <- crossprod(A, D)
    sv <- svd(T)
    T <- sv$u %*% t(sv$v)
    d <- abs(f - state$f)
    if (it > 1 && d < stop_change && state$d < stop_change) { lp <- it; break }
    state <<- list(f = f, d = d)
  }
  list(f = f, lp = lp, T = T, B = A %*% T)
}

e <- eigen(Harman74.cor$cov, symmetric = TRUE)
A <- e$vectors[, 1:4] %*% diag(sqrt(e$values[1:4]))
T1 <- qr.Q(qr(matrix(c(0.9, 0.2, -0.3, 0.1, 0.4, 1.1, 0.2, -0.5,
                       -0.2, 0.3, 0.8, 0.6, 0.5, -0.1, 0.2, 1.2), 4, 4)))
T2 <- qr.Q(qr(matrix(c(0.3, -1.0, 0.4, 0.2, 0.8, 0.1, -0.6, 0.3,
                       0.2, 0.5, 0.9, -0.4, -0.7, 0.2, 0.1, 0.6), 4, 4)))
emit("os", "A", A); emit("os", "T1", T1); emit("os", "T2", T2)
for (k in 1:2) {
  r <- ascent(A, if (k == 1) T1 else T2)
  nm <- paste0("s", k)
  emit(nm, "f", r$f); emit(nm, "lp", r$lp); emit(nm, "T", r$T); emit(nm, "B", r$B)
}
