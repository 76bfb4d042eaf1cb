# mml_cap_step_ref.R: the lowest -2 log L of the program's marginal
# likelihood on the data of the end-to-end case mml_cap_step, found
# independently of the program.
#
# The data: tests/gen/mml_cap_step_data.R. The likelihood as in
# mml_walks_ref.R (15 nodes on -4 .. 4, weights dnorm(node) normalised to
# sum 1, P(1) = plogis(a theta - b) and P(0) = plogis(b - a theta), each
# raised to the smallest normal double only where it underflows), over the
# distinct patterns with their frequencies, with its analytic gradient:
# optim's BFGS from slopes 1 and intercepts from the observed proportions,
# then restarts of BFGS until a restart gains less than 1e-4.
#
# Run from the repository root: Rscript tests/gen/mml_cap_step_ref.R
# Writes the line "mml_cap_step_r" of tests/data/estimation/mml_ref.txt.
source_data <- tempfile()
system2("Rscript", c("tests/gen/mml_cap_step_data.R", source_data))
x <- do.call(rbind, lapply(strsplit(readLines(source_data), ""), as.integer))
unlink(source_data)
key <- apply(x, 1, paste, collapse = "")
tab <- table(key)
X <- do.call(rbind, lapply(strsplit(names(tab), ""), as.integer))
f <- as.numeric(tab)
nodes <- seq(-4, 4, length.out = 15)
w <- dnorm(nodes) * (nodes[2] - nodes[1])
w <- w / sum(w)  # the grid's weights sum to 1
J <- ncol(X)

parts <- function(v) {
  b <- v[1:J]
  a <- v[J + 1:J]
  z <- outer(a, nodes) - b
  p <- plogis(z)
  tiny <- .Machine$double.xmin
  P1 <- p
  P0 <- plogis(-z)
  live1 <- P1 >= tiny
  live0 <- P0 >= tiny
  ll <- X %*% log(pmax(P1, tiny)) + (1 - X) %*% log(pmax(P0, tiny))
  m <- apply(ll, 1, max)
  L <- as.vector(exp(ll - m) %*% w)
  list(F = -sum(f * (m + log(L))), ll = ll, m = m, L = L, p = p, q = P0, live1 = live1, live0 = live0)
}
fn <- function(v) parts(v)$F
gr <- function(v) {
  s <- parts(v)
  post <- exp(s$ll - s$m) * rep(w, each = nrow(X)) * (f / s$L)
  n1 <- t(X) %*% post
  n0 <- t(1 - X) %*% post
  dz <- -(n1 * s$q * s$live1 - n0 * s$p * s$live0)  # dF / dz, J x Q
  c(-rowSums(dz), as.vector(dz %*% nodes))
}
pc <- colSums(X * f) / sum(f)
v <- c(-qlogis(pc) * sqrt(1 + 1 / 3), rep(1, J))
value <- Inf
repeat {
  o <- optim(v, fn, gr, method = "BFGS", control = list(maxit = 2000, reltol = 1e-16))
  gain <- value - o$value
  v <- o$par
  value <- o$value
  cat(sprintf("BFGS: -2 log L %.4f\n", 2 * value))
  if (gain < 1e-4) break
}
ref <- "tests/data/estimation/mml_ref.txt"
lines <- readLines(ref)
lines <- c(lines[!startsWith(lines, "mml_cap_step_r ")], sprintf("mml_cap_step_r %.6f", 2 * value))
writeLines(lines, ref)
