# factor_extraction.R: reference figures for factor extraction from a
# correlation matrix: principal components, squared multiple correlations,
# least squares (the minimum of the squared off-diagonal residuals), Little
# Jiffy (Harris and image eigenvalues) and maximum likelihood
# (stats::factanal).
#
# Run from the repository root:
#   Rscript tests/gen/factor_extraction.R > tests/data/factor/extraction_ref.txt
#
# Output: one record per line, "<case>.<item> <nrow> <ncol> <values by
# columns>", values with 17 significant digits. Per matrix case ("ability",
# "harman"): R, n, pc_eig, pc_load (all N columns), smc; per method case
# "<matrix>_<method><F>": F and the method's figures.

suppressPackageStartupMessages(library(psych))
emit <- function(case, item, m) {
  m <- as.matrix(m)
  cat(paste0(case, ".", item), nrow(m), ncol(m),
      formatC(as.vector(m), digits = 17, format = "g"), "\n")
}
# Least squares: the communalities that minimise the sum of squared
# off-diagonal residuals R - L L', found here by L-BFGS-B on the
# uniquenesses (not by iterating principal axes, the program's way to the
# same point); the loadings are the leading F eigenvectors of R with those
# communalities on its diagonal, scaled by the root of their eigenvalues.
ls_fit <- function(R, F) {
  leading <- function(h) {
    Rr <- R
    diag(Rr) <- h
    e <- eigen(Rr, symmetric = TRUE)
    list(L = e$vectors[, 1:F, drop = FALSE] %*% diag(sqrt(pmax(e$values[1:F], 0)), F),
         eig = e$values)
  }
  residual <- function(u) {
    L <- leading(1 - u)$L
    r <- R - L %*% t(L)
    sum(r[lower.tri(r)]^2)
  }
  o <- optim(1 - psych::smc(R), residual, method = "L-BFGS-B", lower = 0.001, upper = 1,
             control = list(factr = 1, pgtol = 0, maxit = 10000))
  stopifnot(o$convergence == 0)
  # The communalities of the loadings are a fixed point of the principal-axis
  # step at the minimum: one more step moves them by less than 1e-9.
  f <- leading(1 - o$par)
  comm <- rowSums(f$L^2)
  f <- leading(comm)
  list(load = f$L, comm = rowSums(f$L^2), eig = f$eig, residual = o$value)
}

lj_fit <- function(R, F) {
  s <- psych::smc(R)
  h <- 1 / sqrt(diag(R) - s)
  e <- eigen(diag(h) %*% R %*% diag(h), symmetric = TRUE)
  g <- (e$values - 1)^2 / e$values
  L <- sweep(e$vectors[, 1:F, drop = FALSE], 1, h, "/") %*% diag(sqrt(g[1:F]), F)
  list(harris = e$values, image = g, load = L, comm = rowSums(L^2))
}

ml_fit <- function(R, n, F) {
  fa <- factanal(covmat = R, factors = F, n.obs = n, rotation = "none",
                 control = list(opt = list(factr = 1, pgtol = 0)))
  f <- unname(fa$criteria["objective"])
  list(obj = f, uniq = fa$uniquenesses, dof = fa$dof, chisq = f * n,
       p = pchisq(f * n, fa$dof, lower.tail = FALSE),
       load = unclass(fa$loadings))
}

cases <- list(
  ability = list(R = cov2cor(ability.cov$cov), n = ability.cov$n.obs, ml = c(1, 2),
                 ls = 2, lj = 2),
  harman = list(R = Harman74.cor$cov, n = Harman74.cor$n.obs, ml = 4, ls = 4, lj = 4))

for (name in names(cases)) {
  cs <- cases[[name]]
  R <- cs$R
  emit(name, "R", R)
  emit(name, "n", cs$n)
  e <- eigen(R, symmetric = TRUE)
  emit(name, "pc_eig", e$values)
  emit(name, "pc_load", e$vectors %*% diag(sqrt(e$values)))
  emit(name, "smc", psych::smc(R))
  for (F in cs$ls) {
    r <- ls_fit(R, F)
    k <- paste0(name, "_ls", F)
    emit(k, "F", F); emit(k, "load", r$load); emit(k, "comm", r$comm)
    emit(k, "eig", r$eig); emit(k, "residual", r$residual)
  }
  for (F in cs$lj) {
    r <- lj_fit(R, F)
    k <- paste0(name, "_lj", F)
    emit(k, "F", F); emit(k, "harris", r$harris); emit(k, "image", r$image)
    emit(k, "load", r$load); emit(k, "comm", r$comm)
  }
  for (F in cs$ml) {
    r <- ml_fit(R, cs$n, F)
    k <- paste0(name, "_ml", F)
    emit(k, "F", F); emit(k, "objective", r$obj); emit(k, "uniq", r$uniq)
    emit(k, "dof", r$dof); emit(k, "chisq", r$chisq); emit(k, "p", r$p); emit(k, "load", r$load)
  }
}

# Minimum average partial: for m = 0..N-1 the mean squared off-diagonal
# partial correlation after removing the first m principal components.
for (name in names(cases)) {
  R <- cases[[name]]$R
  p <- ncol(R)
  e <- eigen(R, symmetric = TRUE)
  L <- e$vectors %*% diag(sqrt(pmax(e$values, 0)))
  crit <- sapply(0:(p - 1), function(m) {
    C <- if (m == 0) R else R - L[, 1:m, drop = FALSE] %*% t(L[, 1:m, drop = FALSE])
    d <- 1 / sqrt(diag(C))
    P <- C * outer(d, d)
    (sum(P^2) - p) / (p * (p - 1))
  })
  emit(name, "map", crit)
}
