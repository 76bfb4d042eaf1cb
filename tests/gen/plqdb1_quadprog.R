# Reference solutions of small quadratic programs for the tests of the SQP
# subproblem solver (src/optim/plqdb1_test.cpp), by quadprog::solve.QP.
#   minimise GF'd + d'Bd/2  subject to  bounds of X + d (kinds IX, XL, XU)
#   and CL <= CF + CG_k'd <= CU (kinds IC)
# Kinds: 0 free, 1 lower, 2 upper, 3 both, 5 equality (CL = CU).
# Output (whitespace-separated, one item per line): name, NF NC, B by rows,
# GF, X, IX, XL, XU, IC, CF, CL, CU, CG (constraint k's gradient row k),
# the solution d, the signed multipliers (general constraints, then bounds;
# lower side positive, upper side negative).
# Run: Rscript tests/gen/plqdb1_quadprog.R > tests/data/optim/plqdb1_quadprog.txt
library(quadprog)
options(digits = 17)

problems <- list(
  list(name = "two_bounds", B = matrix(c(2, 0.5, 0.5, 1), 2), GF = c(-4, 3),
       X = c(0, 0), IX = c(3, 3), XL = c(-1, -1), XU = c(1, 1),
       IC = integer(0), CF = numeric(0), CL = numeric(0), CU = numeric(0),
       CG = matrix(0, 0, 2)),
  list(name = "mixed_three", B = matrix(c(4, 1, 0, 1, 3, 1, 0, 1, 2), 3), GF = c(1, -2, -3),
       X = c(0.5, 0, 1), IX = c(1, 0, 2), XL = c(0.4, 0, 0), XU = c(0, 0, 1.5),
       IC = 1L, CF = 0.2, CL = 1, CU = 0, CG = matrix(c(1, 1, 1), 1)),
  list(name = "equality_and_range", B = matrix(c(3, 0.2, 0.1, 0.2, 2, -0.3, 0.1, -0.3, 1.5), 3),
       GF = c(-1, 2, -0.5), X = c(0, 0.3, 0), IX = c(0, 3, 0), XL = c(0, 0, 0),
       XU = c(0, 0.5, 0), IC = c(5L, 3L), CF = c(0.1, -0.2), CL = c(0.6, -0.5),
       CU = c(0.6, 0.1), CG = matrix(c(1, -1, 2, 0.5, 1, -1), 2, byrow = TRUE)),
  list(name = "four_crowded", B = crossprod(matrix(c(1, 2, 0, 1, 0, 1, 1, 0, 2, 0, 1, 1,
                                                     0, 1, 0, 3), 4)) + diag(4),
       GF = c(-5, -4, 6, -2), X = c(0, 0, 0, 0), IX = c(3, 1, 2, 3),
       XL = c(-0.5, -0.2, 0, -1), XU = c(0.5, 0, -0.1, 1), IC = c(1L, 2L),
       CF = c(0, 0), CL = c(-0.3, 0), CU = c(0, 0.4),
       CG = matrix(c(1, 1, -1, 1, 0.5, 2, 1, -1), 2, byrow = TRUE))
)

for (p in problems) {
  nf <- length(p$GF); nc <- length(p$IC)
  A <- NULL; b0 <- NULL; meq <- 0; owner <- NULL; sgn <- NULL
  add <- function(a, b, k, s) { A <<- cbind(A, a); b0 <<- c(b0, b); owner <<- c(owner, k); sgn <<- c(sgn, s) }
  for (k in seq_len(nc)) if (p$IC[k] == 5) { add(p$CG[k, ], p$CL[k] - p$CF[k], k, 1); meq <- meq + 1 }
  for (k in seq_len(nc)) {
    if (p$IC[k] %in% c(1, 3)) add(p$CG[k, ], p$CL[k] - p$CF[k], k, 1)
    if (p$IC[k] %in% c(2, 3)) add(-p$CG[k, ], p$CF[k] - p$CU[k], k, -1)
  }
  for (i in seq_len(nf)) {
    e <- as.numeric(seq_len(nf) == i)
    if (p$IX[i] %in% c(1, 3)) add(e, p$XL[i] - p$X[i], nc + i, 1)
    if (p$IX[i] %in% c(2, 3)) add(-e, p$X[i] - p$XU[i], nc + i, -1)
  }
  sol <- solve.QP(p$B, -p$GF, A, b0, meq = meq)
  # solve.QP reports equality multipliers by magnitude only, so the
  # multipliers of the active set are taken from B d + GF = A_act lambda.
  act <- sol$iact
  lam <- numeric(length(owner))
  if (length(act) > 0)
    lam[act] <- qr.solve(A[, act, drop = FALSE], p$B %*% sol$solution + p$GF)
  mult <- numeric(nc + nf)
  for (c in seq_along(owner)) mult[owner[c]] <- mult[owner[c]] + sgn[c] * lam[c]
  w <- function(v) cat(format(v, digits = 17), "\n")
  cat(p$name, "\n"); cat(nf, nc, "\n")
  w(as.vector(t(p$B))); w(p$GF); w(p$X); w(p$IX); w(p$XL); w(p$XU)
  w(p$IC); w(p$CF); w(p$CL); w(p$CU); w(as.vector(t(p$CG)))
  w(sol$solution); w(mult)
}
