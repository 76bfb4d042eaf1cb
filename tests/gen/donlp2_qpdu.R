# donlp2_qpdu.R: reference solutions of the relaxed quadratic subproblem of
# the SQP solver's full step, from quadprog's solve.QP.
#
# Run from the repository root:
#   Rscript tests/gen/donlp2_qpdu.R > tests/data/DONLP2/qpdu_ref.txt
#
# Per case, whitespace-separated: "case" N NH NG (every restriction active,
# equalities first), QNMAT (N x N by columns, upper triangle), GRADF (N),
# GRADRES (N x (NH+NG) by columns), RESVAL (NH+NG), SCF, then for each of
# four penalties TAUQP = 10, 100, 1000, 10000: TAUQP, the solution
# y = (slacks, d) (NR + N values) and the multipliers U (NH + NG values).
# Variables y = (xi, d); objective TAUQP sum(xi) + SCF GRADF'd +
# 1/2 (m xi'xi + d'Bd), B = QNMAT'QNMAT, m = mean diagonal of B;
# constraints xi >= 0, RESVAL(r) + xi_r + GRADRES(,r)'d >= 0 (inequalities),
# RESVAL(i) + s_i xi_i + GRADRES(,i)'d = 0, s_i = -1 when RESVAL(i) > 0.
# Multipliers: G y + c = sum of U times the constraint normals.

suppressPackageStartupMessages(library(quadprog))
set.seed(20261213)
num <- function(x) cat(formatC(as.vector(x), digits = 17, format = "g"), "\n")
ncase <- 24
cat(ncase, "\n")
for (cs in 1:ncase) {
  n <- sample(2:10, 1)
  nh <- sample(0:min(3, n - 1), 1)
  ng <- sample(0:(8 - nh), 1)
  if (cs <= 2) { nh <- 0; ng <- 0 }
  nr <- nh + ng
  R <- matrix(0, n, n)
  for (j in 1:n) for (i in 1:j)
    R[i, j] <- if (i == j) sample(c(-1, 1), 1) * runif(1, 0.5, 2) else 0.3 * runif(1, -1, 1)
  if (cs %% 2 == 0) R <- R / sqrt(sum(R^2) / n)  # mean diagonal of B = 1
  B <- crossprod(R)
  m <- sum(R^2) / n
  gradf <- rnorm(n)
  gres <- matrix(rnorm(n * nr), n, nr)
  resval <- if (nr > 0) c(rnorm(nh, sd = 0.5), runif(ng, -1, 0.5)) else numeric(0)
  scf <- if (cs %% 3 == 0) 0.5 else 1
  cat("case", n, nh, ng, "\n")
  num(R); num(gradf); if (nr > 0) { num(gres); num(resval) } else { cat("\n\n") }
  num(scf)
  for (tq in c(10, 100, 1000, 10000)) {
    dim <- nr + n
    G <- matrix(0, dim, dim)
    if (nr > 0) G[1:nr, 1:nr] <- diag(m, nr)
    G[(nr + 1):dim, (nr + 1):dim] <- B
    cvec <- c(rep(tq, nr), scf * gradf)
    if (nr == 0) {
      y <- -solve(G, cvec); u <- numeric(0)
    } else {
      A <- NULL; b0 <- NULL
      for (i in seq_len(nh)) {
        col <- numeric(dim); col[i] <- if (resval[i] > 0) -1 else 1
        col[(nr + 1):dim] <- gres[, i]
        A <- cbind(A, col); b0 <- c(b0, -resval[i])
      }
      for (k in 1:nr) { col <- numeric(dim); col[k] <- 1; A <- cbind(A, col); b0 <- c(b0, 0) }
      for (r in seq_len(ng) + nh) {
        col <- numeric(dim); col[r] <- 1; col[(nr + 1):dim] <- gres[, r]
        A <- cbind(A, col); b0 <- c(b0, -resval[r])
      }
      s <- solve.QP(G, -cvec, A, b0, meq = nh)
      y <- s$solution
      # solve.QP reports equality multipliers by magnitude; their signs come
      # from the stationarity G y + c = A lambda over the active constraints.
      lag <- s$Lagrangian
      act <- s$iact[s$iact > 0]
      lag[act] <- qr.solve(A[, act, drop = FALSE], G %*% y + cvec)
      u <- c(lag[seq_len(nh)], lag[nh + nr + seq_len(ng)])
    }
    num(tq); num(y); if (nr > 0) num(u) else cat("\n")
  }
}
