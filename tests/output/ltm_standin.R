# ltm_standin.R: a test stand-in for the three plotting methods of the R
# package ltm that the program's plot scripts call (Debian has no ltm).
# Sourced before a script, it takes the objects the script builds by ltm's
# conventions, writes their category curves to a CSV file (item, category
# 0-based, z, probability; the file named by LTM_STANDIN_CSV, else
# "standin_curves.csv" in the current folder) and draws them: "ltm" one
# page for all items, "grm" and "gpcm" one page per item.
#   ltm:  coefficients an items x 2 matrix (intercept b0, slope b1),
#         P(Y = 1) = plogis(b0 + b1 z)
#   grm:  coefficients a list, per item c(b_1 .. b_(K-1), a),
#         P(Y <= k) = plogis(b_k - a z)
#   gpcm: IRT.param = TRUE, per item c(b_1 .. b_(K-1), a),
#         P(Y = k) proportional to exp(sum over j <= k of a (z - b_j))
standin_z <- seq(-4, 4, by = 0.25)

standin_write <- function(rows) {
  out <- do.call(rbind, rows)
  file <- Sys.getenv("LTM_STANDIN_CSV", "standin_curves.csv")
  write.csv(out, file, row.names = FALSE)
}

# One page: the curves of P over z, with the plotting arguments of the call
# that matplot takes.
standin_draw <- function(P, ...) {
  args <- list(...)
  args$type <- NULL
  args$legend <- NULL
  args$items <- NULL
  args$item <- NULL
  do.call(matplot, c(list(standin_z, P, type = "l"), args))
}

standin_check <- function(v, what) {
  if (!is.numeric(v) || any(!is.finite(v))) stop(paste("non-numeric parameters in", what))
}

plot.ltm <- function(x, ...) {
  cf <- as.matrix(x$coefficients)
  standin_check(cf, "ltm")
  rows <- list()
  P <- sapply(seq_len(nrow(cf)), function(i) plogis(cf[i, 1] + cf[i, 2] * standin_z))
  for (i in seq_len(nrow(cf))) {
    rows[[length(rows) + 1]] <- data.frame(item = i, category = 0, z = standin_z, p = 1 - P[, i])
    rows[[length(rows) + 1]] <- data.frame(item = i, category = 1, z = standin_z, p = P[, i])
  }
  standin_write(rows)
  standin_draw(P, ...)
  invisible(NULL)
}

plot.grm <- function(x, ...) {
  rows <- list()
  for (i in seq_along(x$coefficients)) {
    v <- x$coefficients[[i]]
    standin_check(v, "grm")
    K <- length(v)
    a <- v[K]
    cum <- cbind(sapply(seq_len(K - 1), function(k) plogis(v[k] - a * standin_z)), 1)
    P <- cbind(cum[, 1], cum[, -1, drop = FALSE] - cum[, -K, drop = FALSE])
    for (k in seq_len(K)) rows[[length(rows) + 1]] <-
      data.frame(item = i, category = k - 1, z = standin_z, p = P[, k])
    standin_draw(P, ...)
  }
  standin_write(rows)
  invisible(NULL)
}

plot.gpcm <- function(x, ...) {
  if (!isTRUE(x$IRT.param)) stop("gpcm stand-in expects IRT.param = TRUE")
  rows <- list()
  for (i in seq_along(x$coefficients)) {
    v <- x$coefficients[[i]]
    standin_check(v, "gpcm")
    K <- length(v)
    a <- v[K]
    eta <- cbind(0, sapply(seq_len(K - 1), function(k) a * (standin_z - v[k])))
    eta <- t(apply(eta, 1, cumsum))
    E <- exp(eta - apply(eta, 1, max))
    P <- E / rowSums(E)
    for (k in seq_len(K)) rows[[length(rows) + 1]] <-
      data.frame(item = i, category = k - 1, z = standin_z, p = P[, k])
    standin_draw(P, ...)
  }
  standin_write(rows)
  invisible(NULL)
}
